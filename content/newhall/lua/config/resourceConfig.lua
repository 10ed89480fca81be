-- What the start-up update fetches besides the scripts, and the list of every bundle.
resourceConfig = resourceConfig or {}

-- "path|md5" entries of files.txt to bring up to date before the first screen; this hall has no bundles.
function resourceConfig.datingListToUpdate()
end

-- Every bundle of the hall, by file name (e.g. "hall.assetbundle").
function resourceConfig.AllManifest()
end
