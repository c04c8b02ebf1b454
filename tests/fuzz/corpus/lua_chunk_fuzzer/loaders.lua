local f = loadstring("return ...")
local dumped = loadstring(string.dump(function() return 1 end))
local ok, e = pcall(require, "missing.module")
setmetatable(_G, { __index = function(_, k) error("undefined " .. k) end })
return f(1), dumped, ok, e
