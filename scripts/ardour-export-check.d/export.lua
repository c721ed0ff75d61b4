-- Export a session's range from the master bus as 32-bit float WAV through
-- the export format in export/ (no normalisation, no dither, session rate).
-- args: SESSION_DIR NAME OUT_DIR OUT_NAME EXPORT_PREROLL_SECONDS PERIOD
local dir, name, outdir, outname = arg[1], arg[2], arg[3], arg[4]
local preroll, period = tonumber(arg[5]), tonumber(arg[6])
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy audio backend")
backend:set_device_name("Silence")
if period then backend:set_buffer_size(period) end
assert(load_session(dir, name), "cannot load session")
if preroll then ARDOUR.config():set_export_preroll(preroll) end
local r = Session:locations():session_range_location()
print(string.format("EXPORT export_preroll=%s period=%d rate=%d range=%d..%d",
  tostring(ARDOUR.config():get_export_preroll()), Session:get_block_size(), Session:nominal_sample_rate(),
  r:start():samples(), r:_end():samples()))
io.stdout:flush()
sleep(1)
local e = Session:simple_export()
assert(e:set_preset("5b0c7a52-3a0e-4b6c-9a51-6d0e2f7c1a02"), "export preset not found")
e:set_folder(outdir)
e:set_name(outname)
e:set_range(r:start():samples(), r:_end():samples())
assert(e:check_outputs(), "master bus has no outputs to export")
assert(e:run_export(), "export failed")
-- the preset's file name is its label field ("export"); give it ours
assert(os.rename(outdir .. "/export.wav", outdir .. "/" .. outname .. ".wav"))
print("EXPORTED " .. outdir .. "/" .. outname .. ".wav")
io.stdout:flush()
close_session()
quit()
