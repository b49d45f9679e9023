-- Drives Ardour's headless Lua host (ardour7-lua, "None (Dummy)" backend) through one session
-- with KL52 on a track, fed by a click. ardour_hosts_kl52.sh puts the settings in front of this
-- file: PHASE ("create" or "reopen"), SESSION_DIR, SESSION_NAME, PLUGIN_ID, PLUGIN_TYPE, FORMAT,
-- EXPORT_DIR, SECONDS, CLICKS (how many clicks, a second apart from 0.1 s), EXPECTED (name -> the value
-- the host should show, or nil), SET (name -> the value the host sets, in the control's own terms)
-- and AUTOMATION (name -> the lane's points { sample, value }, played from the session; or nil).
-- Prints "check <what> ok|FAILED ..." lines; the driver fails on any FAILED line or a missing "done".

local failures = 0
local function check (ok, what)
	print (string.format ("check %s %s", what, ok and "ok" or "FAILED"))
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

local function export (name)
	local e = Session:simple_export ()
	-- "WAV @ session-rate", one of Ardour's own presets
	assert (e:set_preset ("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV export preset")
	e:set_folder (EXPORT_DIR)
	e:set_name (name)
	e:set_range (0, 48000 * SECONDS)
	check (e:check_outputs () and e:run_export (), FORMAT .. " export " .. name)
	-- Collected now, while the session's ports exist: collected while the session is destroyed,
	-- Ardour 7.3 frees its export channels twice.
	e = nil
	collectgarbage ()
end

-- Lets the engine run some cycles (values the plug-in reports arrive with its blocks).
local function run_cycles ()
	for _ = 1, 20 do ARDOUR.LuaAPI.usleep (20000) end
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

local proc
if PHASE == "create" then
	assert (create_session (SESSION_DIR, SESSION_NAME, 48000), "cannot create the session")
	local track = Session:new_audio_track (2, 2, nil, 1, "KL52", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	local click = ARDOUR.LuaAPI.new_luaproc (Session, "QZV Test Click")
	assert (not click:isnil (), "the click processor is missing")
	ARDOUR.LuaAPI.set_processor_param (click, 0, CLICKS)
	track:add_processor_by_index (click, 0, nil, true)
	proc = ARDOUR.LuaAPI.new_plugin (Session, PLUGIN_ID, PLUGIN_TYPE, "")
	check (not proc:isnil (), FORMAT .. " plug-in found")
	if proc:isnil () then goto finish end
	track:add_processor_by_index (proc, 1, nil, true)
	-- The session range the export tool renders (the driver marks this range as the session's).
	Session:locations ():add_range (Temporal.timepos_t (0), Temporal.timepos_t (48000 * SECONDS))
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
		if r:name () == "KL52" then proc = r:nth_plugin (1) end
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
	export (SESSION_NAME .. "-reopened")
end

::finish::
close_session ()
print (failures == 0 and "done" or string.format ("done with %d failures", failures))
