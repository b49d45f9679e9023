ardour { ["type"] = "dsp", name = "QZV Test Clicks", category = "Utility", license = "MIT", author = "Tovarine",
         description = "Passes its input and adds one click at 0.1 s, 1.1 s and 2.1 s of the timeline while the transport rolls" }

function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end

local at = {}

function dsp_init (rate)
	at = { math.floor (rate / 10), math.floor (rate * 11 / 10), math.floor (rate * 21 / 10) }
end

function dsp_run (ins, outs, n_samples)
	local pos = Session:transport_sample ()
	for c = 1, #outs do
		if not ins[c]:sameinstance (outs[c]) then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end
		if Session:transport_rolling () then
			for _, click in ipairs (at) do
				if pos <= click and click < pos + n_samples then
					outs[c]:array ()[click - pos + 1] = 0.5
				end
			end
		end
	end
end
