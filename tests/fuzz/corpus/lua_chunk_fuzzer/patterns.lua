local s = "key = value; other = 12"
for k, v in s:gmatch("(%w+)%s*=%s*(%w+)") do end
local n = select(2, s:gsub("%a+", function(w) return w:upper() end))
local a, b, c = s:find("(%b==)", 1), s:match("^(%w+)"), s:gsub("%f[%w]%w+", { key = "K" })
return string.find(string.rep("a", 30), string.rep("a*", 15) .. "b")
