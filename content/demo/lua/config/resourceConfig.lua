-- What the hall's start-up update fetches besides the scripts, and the list of every bundle.
resourceConfig = resourceConfig or {}

-- Bundles the hall needs before its first screen.
local hallBundles = { "hall.assetbundle", "audio.assetbundle", "StreamingAssets" }

-- The digests come from the version list the update has just stored, so this file never goes stale
-- when the bundles are rebuilt. The list names every script too (thousands of lines in a big hall):
-- only the wanted lines are looked up, the last one of a path counting.
local function listedDigests(names)
    local digests = {}
    local file = io.open(LuaFramework.Util.DataPath .. "files.txt", "r")
    if not file then
        return digests
    end
    local text = "\n" .. file:read("*a")
    file:close()
    for _, name in ipairs(names) do
        local at = 1
        while true do
            local first, last = text:find("\n" .. name .. "|", at, true)
            if not first then
                break
            end
            local digest = text:match("^([^|\r\n]+)", last + 1)
            if digest then
                digests[name] = digest
            end
            at = last
        end
    end
    return digests
end

function resourceConfig.datingListToUpdate()
    local digests = listedDigests(hallBundles)
    local entries = {}
    for _, name in ipairs(hallBundles) do
        if digests[name] then
            entries[#entries + 1] = name .. "|" .. digests[name]
        end
    end
    return unpack(entries)
end

function resourceConfig.AllManifest()
    return "hall.assetbundle", "audio.assetbundle"
end

print("demo hall: resourceConfig loaded")
