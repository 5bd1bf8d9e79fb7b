-- One line of the demo game on the console, tagged so the demo runner can show it.
return function(format, ...)
    print("[demo] " .. string.format(format, ...))
end
