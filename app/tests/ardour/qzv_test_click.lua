ardour { ["type"] = "dsp", name = "QZV Test Click", category = "Utility", license = "MIT", author = "Tovarine",
         description = "Passes its input and adds one click at 0.1 s of the timeline while the transport rolls" }

function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end

local at = 0

function dsp_init (rate) at = math.floor (rate / 10) end

function dsp_run (ins, outs, n_samples)
	local pos = Session:transport_sample ()
	for c = 1, #outs do
		if not ins[c]:sameinstance (outs[c]) then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end
		if Session:transport_rolling () and pos <= at and at < pos + n_samples then
			outs[c]:array ()[at - pos + 1] = 0.5
		end
	end
end
