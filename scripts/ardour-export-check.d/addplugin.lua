-- Load a session, put the plug-in on its one track with a factory preset,
-- make the track play from disk only, report what Ardour sees, save.
-- args: SESSION_DIR NAME PLUGIN_ID|none TYPE(LV2|VST3) PRESET
local dir, name, id, ptype, preset = arg[1], arg[2], arg[3], arg[4], arg[5]
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Silence")
assert(load_session(dir, name), "cannot load session")
local t = nil
for r in Session:get_tracks():iter() do t = t or r end
assert(t, "no track")
-- with automatic monitoring a stopped track monitors its input, and the switch
-- to disk when the export starts is faded in: play from disk only
t:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorDisk, PBD.GroupControlDisposition.NoGroup)
-- the control is real-time: its value lands in the next process cycle
local w = 0
while t:monitoring_control():get_value() ~= ARDOUR.MonitorChoice.MonitorDisk and w < 50 do sleep(0.1); w = w + 1 end
assert(t:monitoring_control():get_value() == ARDOUR.MonitorChoice.MonitorDisk, "cannot set track monitoring to disk")
if id ~= "none" then -- "none": reference session, only the monitoring setting above
local pt = (ptype == "VST3") and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
local proc = ARDOUR.LuaAPI.new_plugin(Session, id, pt, "")
assert(not proc:isnil(), "cannot instantiate plug-in " .. id)
assert(t:add_processor_by_index(proc, 0, nil, true) == 0, "cannot add plug-in")
local pi = proc:to_insert()
local p = pi:plugin(0)
local n = 0
for ps in p:get_info():get_presets():iter() do n = n + 1 end
local ps = p:preset_by_label(preset)
if not ps or not ps.valid then
  -- plug-in specific preset names may carry a prefix; match the label's end
  for q in p:get_info():get_presets():iter() do
    if q.label == preset or string.sub(q.label, -string.len(preset) - 1) == " " .. preset then ps = q end
  end
end
if not (ps and ps.valid) then for q in p:get_info():get_presets():iter() do print("  have", q.label, q.uri) end end
assert(ps and ps.valid, "preset not found: " .. preset .. " (" .. n .. " presets listed)")
assert(p:load_preset(ps), "load_preset failed: " .. ps.uri)
ARDOUR.LuaAPI.usleep(200000)
print(string.format("PLUGIN %s %s: %d presets listed, loaded '%s' (%s); plug-in latency %d",
  p:name(), ptype, n, ps.label, ps.uri, pi:signal_latency()))
end
ARDOUR.LuaAPI.usleep(500000) -- let the latency recomputation settle
local m = Session:master_out()
local k = 0
while not m:nth_plugin(k):isnil() do print("MASTER plug-in: " .. m:nth_plugin(k):display_name()); k = k + 1 end
print(string.format("GAINS master %.6f track %.6f, master plug-ins %d; LATENCY track %d master %d; MONITORING %d (2 = disk)",
  m:gain_control():get_value(), t:gain_control():get_value(), k, t:signal_latency(), m:signal_latency(),
  t:monitoring_control():get_value()))
io.stdout:flush()
Session:save_state("", false, false, false, false, false)
close_session()
quit()
