-- What the hall's start-up update fetches besides the scripts, and the list of every bundle.
resourceConfig = resourceConfig or {}

-- Bundles the hall needs before its first screen.
local hallBundles = { "hall.assetbundle", "audio.assetbundle", "StreamingAssets" }

-- The digests come from the version list the update has just stored, so this file never goes stale
-- when the bundles are rebuilt.
local function listedDigests()
    local digests = {}
    local file = io.open(LuaFramework.Util.DataPath .. "files.txt", "r")
    if not file then
        return digests
    end
    for line in file:lines() do
        local path, digest = line:match("^([^|]+)|([^|\r]+)")
        if path then
            digests[path] = digest
        end
    end
    file:close()
    return digests
end

function resourceConfig.datingListToUpdate()
    local digests = listedDigests()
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
