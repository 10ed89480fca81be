// The show-hand records have layouts only; including them here checks those layouts when the library
// builds.

#include "protocol/games/CMD_ShowHand.h"
