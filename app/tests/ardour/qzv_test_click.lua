ardour { ["type"] = "dsp", name = "QZV Test Click", category = "Utility", license = "MIT", author = "Tovarine",
         description = "Passes its input and adds a click at First ms of the timeline (0.1 s unless set), and as many again a second apart as its Clicks control asks, while the transport rolls" }

function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end

function dsp_params ()
	return { { ["type"] = "input", name = "Clicks", min = 1, max = 3, default = 1, integer = true },
	         { ["type"] = "input", name = "First", min = 10, max = 1000, default = 100, integer = true, unit = "ms" } }
end

local rate = 48000

function dsp_init (r) rate = r end

function dsp_run (ins, outs, n_samples)
	local pos = Session:transport_sample ()
	local clicks = math.floor (CtrlPorts:array ()[1] + 0.5)
	local first = math.floor (CtrlPorts:array ()[2] + 0.5)
	for c = 1, #outs do
		if not ins[c]:sameinstance (outs[c]) then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end
		for k = 0, clicks - 1 do
			local at = math.floor (rate * (first + 1000 * k) / 1000)
			if Session:transport_rolling () and pos <= at and at < pos + n_samples then
				outs[c]:array ()[at - pos + 1] = 0.5
			end
		end
	end
end
