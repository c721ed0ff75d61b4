-- Create a 48 kHz session with one stereo track into the stereo master and
-- record a short take from the dummy backend, so that Ardour itself writes
-- the Sources, Regions and Playlist entries.  sessprep.py then swaps the
-- take's files for real material.
-- args: SESSION_DIR NAME
local dir, name = arg[1], arg[2]
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy audio backend")
backend:set_device_name("Sine Wave")
assert(create_session(dir, name, 48000), "cannot create session")
local tl = Session:new_audio_track(2, 2, nil, 1, "in", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local t = nil
for r in tl:iter() do t = t or r end
assert(t, "cannot create track")
print(string.format("TRACK %s in=%d out=%d master_in=%d", t:name(), t:n_inputs():n_audio(), t:n_outputs():n_audio(),
  Session:master_out():n_inputs():n_audio()))
t:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
sleep(0.5)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
local waited = 0
while not Session:actively_recording() and waited < 10 do sleep(0.1); waited = waited + 0.1 end
print(string.format("RECORDING %s after %.1f s", tostring(Session:actively_recording()), waited))
sleep(1)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
sleep(1)
Session:disable_record(false, false)
t:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
Session:save_state("", false, false, false, false, false)
close_session()
quit()
