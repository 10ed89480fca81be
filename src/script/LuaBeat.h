#pragma once
// The per-frame beat of the scripts: an engine component that raises the binding layer's frame
// events (update with scaled and unscaled time, late update, fixed step) each frame.

#include "binding/Beat.h"
#include "engine/Component.h"

namespace hall {

/// Drives binding::Beat from the frame loop; script errors are logged and the frame goes on.
class LuaBeat final : public engine::Component {
public:
    /// The runtime must have been started.
    explicit LuaBeat(binding::State& state);

protected:
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;

private:
    binding::Beat m_beat;
};

} // namespace hall
