local gen = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end end)
local co = coroutine.create(function(x) local y = coroutine.yield(x + 1) error(y) end)
print(coroutine.resume(co, 1), coroutine.resume(co, "e"), gen(), gen())
return xpcall(function() error({}) end, function(e) return tostring(e) end)
