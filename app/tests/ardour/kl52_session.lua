-- Drives Ardour's headless Lua host (ardour7-lua, "None (Dummy)" backend) through one session
-- with KL52 on a track, fed by a click. ardour_hosts_kl52.sh puts the settings in front of this
-- file: PHASE ("create" or "reopen"), SESSION_DIR, SESSION_NAME, PLUGIN_ID, PLUGIN_TYPE, FORMAT,
-- SECONDS (how long the reopened session plays), CLICKS (how many clicks, a second apart from
-- 0.1 s), EXPECTED (name -> the value the host should show, or nil), SET (name -> the value the
-- host sets, in the control's own terms) and AUTOMATION (name -> the lane's points { sample, value }, played from the session; or nil).
-- Prints "check <what> ok|FAILED ..." lines; the driver fails on any FAILED line or a missing "done".

local failures = 0
local function check (ok, what)
	print (string.format ("check %s %s", what, ok and "ok" or "FAILED"))
	io.stdout:flush ()
	if not ok then failures = failures + 1 end
end

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_sample_rate (48000)
AudioEngine:set_buffer_size (512)
assert (AudioEngine:start (false) == 0, "the dummy engine does not start")

local function controls (proc)
	local result = {}
	local a = proc:to_automatable ()
	for _, p in ipairs (a:all_automatable_params ():table ()) do
		local ac = a:automation_control (p, false)
		if not ac:isnil () then result[ac:desc ().label] = ac end
	end
	return result
end

-- Lets the engine run some cycles (values the plug-in reports arrive with its blocks).
local function run_cycles ()
	for _ = 1, 20 do ARDOUR.LuaAPI.usleep (20000) end
end

-- A stereo track that records the output of `source`, armed.
local function recorder (source, name)
	local rec = Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	rec:input ():disconnect_all (nil)
	for c = 0, 1 do
		rec:input ():connect (rec:input ():audio (c), source:output ():audio (c):name (), nil)
	end
	rec:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	return rec
end

-- Prints the paths of what `rec` recorded (one mono file a channel) on a line of its own.
local function print_take (rec, label)
	local paths, at, length = {}, -1, 0
	for r in rec:playlist ():region_list ():iter () do
		at, length = r:position ():samples (), r:length ():samples ()
		for c = 0, r:to_audioregion ():n_channels () - 1 do
			paths[#paths + 1] = r:source (c):to_filesource ():path ()
		end
	end
	check (#paths == 2 and at == 0 and length >= 48000 * SECONDS,
	       string.format ("%s %s recorded from the start for %d s (%d files, at %d, %d samples)", FORMAT, label, SECONDS, #paths, at, length))
	print ("  recorded " .. label .. ": " .. table.concat (paths, " "))
end

-- Plays the session's first SECONDS from the start, in real time, and records what the KL52
-- track puts out. A marker click at 0.05 s, added after KL52 on its track, goes out with KL52's
-- output and so shows where the take sits on the timeline: Ardour records a roll's first cycles a
-- little late, and how late differs from track to track while it is still settling their latencies
-- (under load a track made just before the roll can differ from the others). Ardour's export is
-- not used: Ardour 7.3 damages its own heap now and then as an export ends (glibc then aborts it),
-- also in a session with no plug-in at all.
local function record (track)
	local marker = ARDOUR.LuaAPI.new_luaproc (Session, "QZV Test Click")
	ARDOUR.LuaAPI.set_processor_param (marker, 0, 1)
	ARDOUR.LuaAPI.set_processor_param (marker, 1, 50)
	-- Right after KL52 (the input's click is first, KL52 second).
	track:add_processor_by_index (marker, 2, nil, true)
	local take = recorder (track, "Take")
	Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
	for _ = 1, 100 do
		if Session:transport_sample () == 0 then break end
		ARDOUR.LuaAPI.usleep (10000)
	end
	Session:maybe_enable_record (false)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	-- Real time plus a margin: the roll ends a little after SECONDS. Bounded at a minute, which
	-- leaves a loaded machine's engine room to run late; a roll cut short fails print_take's check.
	local stop = 48000 * SECONDS + 4800
	for _ = 1, 6000 do
		if Session:transport_sample () >= stop then break end
		ARDOUR.LuaAPI.usleep (10000)
	end
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	for _ = 1, 300 do
		if not Session:transport_rolling () then break end
		ARDOUR.LuaAPI.usleep (10000)
	end
	Session:disable_record (false, false)
	run_cycles ()
	print_take (take, "take")
end

local function compare (ctl, wanted, what)
	local shown, mismatched, count = {}, 0, 0
	for name, value in pairs (wanted) do
		count = count + 1
		local ac = ctl[name]
		if ac == nil then
			mismatched = mismatched + 1
			print ("  " .. FORMAT .. " has no control named " .. name)
		elseif math.abs (ac:get_value () - value) > 1e-4 then
			mismatched = mismatched + 1
			print (string.format ("  %s %s: the host shows %.6g, the plug-in uses %.6g", FORMAT, name, ac:get_value (), value))
		end
	end
	check (mismatched == 0, string.format ("%s %s (%d controls, %d differ)", FORMAT, what, count, mismatched))
end

local proc, track
if PHASE == "create" then
	assert (create_session (SESSION_DIR, SESSION_NAME, 48000), "cannot create the session")
	track = Session:new_audio_track (2, 2, nil, 1, "KL52", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	local click = ARDOUR.LuaAPI.new_luaproc (Session, "QZV Test Click")
	assert (not click:isnil (), "the click processor is missing")
	ARDOUR.LuaAPI.set_processor_param (click, 0, CLICKS)
	track:add_processor_by_index (click, 0, nil, true)
	proc = ARDOUR.LuaAPI.new_plugin (Session, PLUGIN_ID, PLUGIN_TYPE, "")
	check (not proc:isnil (), FORMAT .. " plug-in found")
	if proc:isnil () then goto finish end
	track:add_processor_by_index (proc, 1, nil, true)
	run_cycles ()
	if EXPECTED then compare (controls (proc), EXPECTED, "controls show the plug-in's values when inserted") end
	local ctl = controls (proc)
	-- Choices show as lists of their names. (Ardour 7.3 makes a list only of a control with
	-- scale points, which its VST3 host does not read: there the VST3's lists stay steps.)
	if FORMAT == "LV2" then
		for _, name in ipairs ({ "Ping Pong", "Tempo Mode", "A: Input Mode", "B: Input Mode" }) do
			check (ctl[name] ~= nil and ctl[name]:desc ().enumeration, FORMAT .. " shows " .. name .. " as a list of its choices")
		end
	end
	for name, value in pairs (SET) do
		ctl[name]:set_value (value, PBD.GroupControlDisposition.NoGroup)
	end
	for name, points in pairs (AUTOMATION or {}) do
		local ac = ctl[name]
		check (ac ~= nil, FORMAT .. " has a control for the lane " .. name)
		if ac ~= nil then
			local list = ac:alist ()
			for _, point in ipairs (points) do
				list:add (Temporal.timepos_t (point[1]), point[2], false, false)
			end
			ac:set_automation_state (ARDOUR.AutoState.Play)
		end
	end
	run_cycles ()
	Session:save_state ("", false, false, false, false, false)
else
	assert (load_session (SESSION_DIR, SESSION_NAME), "cannot open the session")
	for r in Session:get_routes ():iter () do
		if r:name () == "KL52" then track = r; proc = r:nth_plugin (1) end
	end
	check (proc and not proc:isnil (), FORMAT .. " plug-in back in the reopened session")
	if not proc or proc:isnil () then goto finish end
	run_cycles ()
	if EXPECTED then compare (controls (proc), EXPECTED, "controls show the set values after reopening") end
	local ctl = controls (proc)
	for name, points in pairs (AUTOMATION or {}) do
		local ac = ctl[name]
		local same, values = ac ~= nil, ""
		for _, point in ipairs (points) do
			local value = ac and ac:alist ():eval (Temporal.timepos_t (point[1])) or 0
			same = same and math.abs (value - point[2]) < 1e-4
			values = values .. string.format (" %g at %d", value, point[1])
		end
		check (same, FORMAT .. " automation lane " .. name .. " back in the reopened session (" .. values .. " )")
		check (ac ~= nil and ac:automation_state () == ARDOUR.AutoState.Play,
		       FORMAT .. " automation lane " .. name .. " plays (its state: " .. tostring (ac and ac:automation_state ()) .. ")")
	end
	record (track)
end

::finish::
close_session ()
print (failures == 0 and "done" or string.format ("done with %d failures", failures))
