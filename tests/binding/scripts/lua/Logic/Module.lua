-- Required by the dotted-name cache test: defines a name that was looked up (and missed) before.
Logic = Logic or {}
function Logic.Ready() return "module loaded" end
return Logic
