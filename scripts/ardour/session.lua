-- Drives one Ardour session for scripts/ardour-check.sh through ardour-lua with the dummy backend.
-- Settings come from the environment:
--   QS_MODE          "create": new session, render, change the instrument, render, save;
--                    "reload": open the saved session, report the change, render
--   QS_FORMAT        "VST3" or "LV2"
--   QS_SESSION_DIR, QS_SESSION_NAME, QS_OUT_DIR, QS_SAMPLES, QS_RATE
--   QS_EXPORT_PRESET the id of the export preset (32-bit float WAV, no dither)
--   QS_CUTOFF_NORMALISED, QS_PRESET  the change: "Cutoff" on the VST3, a factory preset on the LV2
-- Every result is printed as a "qs:" line; any failure raises an error, which ends ardour-lua
-- with a non-zero status.

io.stdout:setvbuf("no")

local function env(name)
	local value = os.getenv(name)
	assert(value and value ~= "", "missing " .. name)
	return value
end

local mode = env("QS_MODE")
local format = env("QS_FORMAT")
local samples = math.tointeger(tonumber(env("QS_SAMPLES")))
local track_name = "Strings"

-- The identifiers under which Ardour knows the two bundles.
local plugins = {
	VST3 = { id = "ABCDEF019182FAEB4F73746C51733831", type = ARDOUR.PluginType.VST3 },
	LV2 = { id = "urn:osterlynn:quorvelstrings81", type = ARDOUR.PluginType.LV2 },
}

-- The change made in the session: a parameter on the VST3 instrument, a factory preset on the LV2
-- one (Ardour's Lua interface reaches LV2 parameters that are properties only through presets).
local cutoff_normalised = tonumber(env("QS_CUTOFF_NORMALISED"))
local preset_label = env("QS_PRESET")

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")

-- Each export gets a job of its own (one run twice frees its channels twice), collected as soon as
-- it is done: one collected while the session is torn down frees memory that is already gone.
local function export(session, name)
	local job = session:simple_export()
	job:set_folder(env("QS_OUT_DIR"))
	job:set_name(name)
	job:set_range(0, samples)
	assert(job:set_preset(env("QS_EXPORT_PRESET")), "export preset not found")
	local done = job:run_export()
	job = nil
	collectgarbage()
	assert(done, "export failed: " .. name)
	print("qs: exported " .. name)
end

local function instrument_of(session)
	for route in session:get_routes():iter() do
		if route:name() == track_name then
			local i = 0
			while true do
				local processor = route:nth_plugin(i)
				if processor:isnil() then
					break
				end
				local plugin = processor:to_insert():plugin(0)
				if plugin:name() == "Quorvel Strings 81" then
					return processor, plugin
				end
				i = i + 1
			end
			error("the track has no instrument")
		end
	end
	error("no track named " .. track_name)
end

local function parameter_index(plugin, label)
	local control = 0
	for i = 0, plugin:parameter_count() - 1 do
		if plugin:parameter_is_control(i) and plugin:parameter_is_input(i) then
			if plugin:parameter_label(i) == label then
				return control
			end
			control = control + 1
		end
	end
	error("no parameter labelled " .. label)
end

-- Everything the session hands to Lua lives in this function's locals, so that all of it can be
-- collected while the session still stands.
local function run()
	if mode == "create" then
		local session = create_session(env("QS_SESSION_DIR"), env("QS_SESSION_NAME"), tonumber(env("QS_RATE")))
		assert(session, "cannot create the session")

		local wanted = plugins[format]
		local info = ARDOUR.LuaAPI.new_plugin_info(wanted.id, wanted.type)
		assert(not info:isnil(), format .. " instrument not found")
		print("qs: found " .. info.name .. " by " .. info.creator .. ", " .. info.category)

		local tracks = session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
			ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, track_name,
			ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
		local track = tracks:front()

		-- The phrase comes from a MIDI generator in front of the instrument: Ardour's Lua interface
		-- cannot import a MIDI file without its editor.
		local phrase = ARDOUR.LuaAPI.new_luaproc(session, "QS Phrase")
		assert(not phrase:isnil(), "the phrase generator is not installed")
		assert(track:add_processor_by_index(phrase, 0, nil, true) == 0, "cannot add the phrase generator")

		local processor, plugin = instrument_of(session)
		print("qs: instrument " .. plugin:name() .. " with " .. plugin:parameter_count() .. " parameters")
		export(session, "default")

		if format == "VST3" then
			ARDOUR.LuaAPI.set_processor_param(processor, parameter_index(plugin, "Cutoff"), cutoff_normalised)
		else
			local preset = plugin:preset_by_label(preset_label)
			assert(preset and preset.valid, "no preset " .. preset_label)
			assert(plugin:load_preset(preset), "cannot load " .. preset_label)
		end
		ARDOUR.LuaAPI.usleep(200000)
		export(session, "changed")
		session:save_state("")
	elseif mode == "reload" then
		local session = load_session(env("QS_SESSION_DIR"), env("QS_SESSION_NAME"))
		assert(session, "cannot load the session")
		local processor, plugin = instrument_of(session)
		if format == "VST3" then
			local value = ARDOUR.LuaAPI.get_processor_param(processor, parameter_index(plugin, "Cutoff"))
			print(string.format("qs: cutoff after reload %.6f (set %.6f)", value, cutoff_normalised))
			assert(math.abs(value - cutoff_normalised) < 1e-4, "the cutoff did not survive the reload")
		else
			local preset = plugin:last_preset()
			print("qs: preset after reload: " .. tostring(preset and preset.label))
		end
		export(session, "reloaded")
	else
		error("unknown QS_MODE " .. mode)
	end
end

run()
collectgarbage()
collectgarbage()
close_session()
print("qs: done")
