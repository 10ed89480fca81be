#pragma once
// Everything a wrap_<Class>.cpp or a host caller needs from the binding layer.

#include "binding/Beat.h"
#include "binding/Class.h"
#include "binding/Collections.h"
#include "binding/DebugTool.h"
#include "binding/Delegates.h"
#include "binding/Error.h"
#include "binding/Function.h"
#include "binding/Object.h"
#include "binding/SafeLoad.h"
#include "binding/Stack.h"
#include "binding/StackGuard.h"
#include "binding/State.h"
#include "binding/Value.h"
