/*
 * Loads one LV2 instrument bundle through lilv and runs it block by block in memory. Loading sets
 * up the URI map, options and features, picks the bundle's single plug-in, connects its ports to
 * buffers owned by the implementation object, and activates it. MIDI, time positions and patch
 * messages are queued first; a run then writes them into one atom sequence, calls the plug-in and
 * copies out two audio channels. Patch replies and latency are read from the same buffers, so they
 * describe the latest run until the next one. Parameter descriptions come from the bundle's RDF
 * data, and state travels as Turtle text.
 */
#include "Lv2Instrument.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>
#include <vector>

namespace td::lv2host
{
namespace
{
/** Frees a lilv node when it goes out of scope. */
struct NodeDeleter
{
    void operator() (LilvNode* node) const { lilv_node_free (node); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

// Size of each atom buffer in bytes: 65536. The plug-in is told the same figure through the
// sequenceSize option, so buffers and announcement stay in step.
constexpr size_t atomBufferBytes = 1 << 16;
} // namespace

// Holds the whole host side of one instance. The map, features, options and connected ports keep
// raw pointers to members, so an object must stay at one address for its lifetime; load creates it
// on the heap and only hands over the owning pointer.
struct Lv2Instrument::Impl
{
    // URIDs, handed out in the order they are asked for.
    std::unordered_map<std::string, LV2_URID> urids;
    // Position plus one is the id. A deque is used because appending leaves existing strings where
    // they are, so the character pointers given out by unmapUri stay valid; a vector could move
    // short strings and invalidate them.
    std::deque<std::string> uris;

    // Returns the known id or assigns the next one. Ids start at 1 because LV2 reserves 0 for "no
    // URID": the first URI is appended, the size becomes 1, and that is its id. Ids are never
    // reused or removed, so they hold for the life of the object.
    LV2_URID urid (const char* uri)
    {
        if (const auto found = urids.find (uri); found != urids.end())
            return found->second;
        uris.emplace_back (uri);
        const auto id = static_cast<LV2_URID> (uris.size());
        urids.emplace (uri, id);
        return id;
    }

    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<Impl*> (handle)->urid (uri); }

    // Reverse lookup, also used by numeric. Id 1 reads element 0; id 0 or an id beyond the last
    // one handed out gives null, so callers have to check.
    static const char* unmapUri (LV2_URID_Unmap_Handle handle, LV2_URID id)
    {
        const auto& list = static_cast<Impl*> (handle)->uris;
        return id >= 1 && id <= list.size() ? list[id - 1].c_str() : nullptr;
    }

    LV2_URID_Map map { this, mapUri };
    LV2_URID_Unmap unmap { this, unmapUri };
    // The options hand the plug-in pointers to these values rather than copies, so they are
    // members and keep their values after open has set them.
    int32_t maxBlock = 0;
    int32_t minBlock = 1;
    int32_t sequenceBytes = static_cast<int32_t> (atomBufferBytes);
    float rate = 0.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmap };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<const LV2_Feature*> features;

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    bool active = false;

    // One float per port, indexed by port number, even for ports that are not controls. It gets
    // its size before any port is connected and must not be resized afterwards, since the plug-in
    // holds pointers into it.
    std::vector<float> controls;
    // Index of the control output marked as reporting latency, or -1 when the plug-in has none.
    int latencyPort = -1;
    std::vector<std::vector<float>> audioOutputs;
    std::vector<float> silence;
    // Elements of uint64_t give the 8-byte alignment that atoms need; 65536 / 8 makes 8192
    // elements.
    std::vector<uint64_t> atomIn = std::vector<uint64_t> (atomBufferBytes / sizeof (uint64_t));
    std::vector<uint64_t> atomOut = std::vector<uint64_t> (atomBufferBytes / sizeof (uint64_t));
    LV2_Atom_Forge forge {};

    // One queued input for the next run. It is an aggregate that the add functions fill by
    // position, so a new or moved field means changing each of those initialisers. Only the fields
    // belonging to its kind carry meaning.
    struct Event
    {
        enum Kind
        {
            midiEvent,
            timePosition,
            patchGet,
            patchSet
        };
        // Offset in samples from the start of the next block, which is also the timestamp written
        // into the sequence.
        uint32_t frame;
        Kind kind;
        TimePosition position;
        uint8_t midiBytes[3];
        std::string property; ///< patch messages; empty in a patch:Get for every value
        std::string type;     ///< patch:Set: the value's atom type
        double value = 0.0;
    };
    std::vector<Event> pending;

    // Copes with a half-finished open, where either pointer may still be null. The order matters:
    // deactivate before freeing the instance, and free the world last because it owns the plug-in
    // description. The features and buffers are members, so they outlive this body and the
    // plug-in's cleanup.
    ~Impl()
    {
        if (instance != nullptr)
        {
            if (active)
                lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        if (world != nullptr)
            lilv_world_free (world);
    }

    // Performs each loading step in the order the next one depends on. On failure it fills the
    // error text and returns false, leaving partly built members for the destructor to release.
    bool open (const std::string& bundlePath, double sampleRate, int maxBlockSize, std::string& error)
    {
        maxBlock = maxBlockSize;
        rate = static_cast<float> (sampleRate);
        // Evaluated left to right, so on a new object maxBlockLength gets id 1, atom:Int 2 and
        // minBlockLength 3, with Int found again as 2. The zeroed last entry ends the list for the
        // plug-in.
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int), &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int), &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), urid (LV2_ATOM__Int), &sequenceBytes },
            { LV2_OPTIONS_INSTANCE, 0, urid (LV2_PARAMETERS__sampleRate), sizeof (float), urid (LV2_ATOM__Float), &rate },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        // Taken only after the vector is filled, because filling it allocates the storage this
        // pointer refers to. The options must not be changed in size from here on.
        optionsFeature.data = options.data();
        features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
        lv2_atom_forge_init (&forge, &map);

        world = lilv_world_new();
        // lilv identifies a bundle by a directory URI ending in a slash. Without it, "/tmp/a.lv2"
        // would not equal the URI "/tmp/a.lv2/" recorded for the plug-in, and the comparison below
        // would find nothing.
        const std::string folder = bundlePath.ends_with ('/') ? bundlePath : bundlePath + "/";
        const Node bundle { lilv_new_file_uri (world, nullptr, folder.c_str()) };
        lilv_world_load_bundle (world, bundle.get());

        const LilvPlugins* plugins = lilv_world_get_all_plugins (world);
        LILV_FOREACH (plugins, i, plugins)
        {
            const LilvPlugin* candidate = lilv_plugins_get (plugins, i);
            if (lilv_node_equals (lilv_plugin_get_bundle_uri (candidate), bundle.get()))
            {
                if (plugin != nullptr)
                    return fail (error, "the bundle holds more than one plug-in");
                plugin = candidate;
            }
        }
        if (plugin == nullptr)
            return fail (error, "no plug-in in " + folder);
        if (! lilv_plugin_verify (plugin))
            return fail (error, "the plug-in's description does not verify");

        // Every feature the plug-in requires must be one this host gives.
        LilvNodes* required = lilv_plugin_get_required_features (plugin);
        LILV_FOREACH (nodes, i, required)
        {
            const std::string feature = lilv_node_as_uri (lilv_nodes_get (required, i));
            // The search stops one short of the end because the last entry is the null terminator,
            // which has no URI to read.
            const bool given = std::any_of (features.begin(), features.end() - 1, [&] (const LV2_Feature* f) { return feature == f->URI; });
            if (! given)
            {
                // The collection is a raw lilv allocation, so this early return has to free it
                // just as the normal path does. The feature name was already copied into a string.
                lilv_nodes_free (required);
                return fail (error, "the plug-in requires " + feature);
            }
        }
        lilv_nodes_free (required);

        instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
        if (instance == nullptr)
            return fail (error, "instantiation failed");

        // Ports are connected before activation, so the plug-in has its buffers by the time it is
        // activated and run.
        if (! connectPorts (error))
            return false;

        lilv_instance_activate (instance);
        active = true;
        return true;
    }

    // Gives each port a buffer chosen by its class and checks that the plug-in has the shape run
    // relies on: exactly one atom input and exactly two audio outputs. The checks on totals come
    // after the loop, when all ports have been seen.
    bool connectPorts (std::string& error)
    {
        const Node audioPort { lilv_new_uri (world, LV2_CORE__AudioPort) };
        const Node controlPort { lilv_new_uri (world, LV2_CORE__ControlPort) };
        const Node atomPort { lilv_new_uri (world, LV2_ATOM__AtomPort) };
        const Node inputPort { lilv_new_uri (world, LV2_CORE__InputPort) };
        const Node optional { lilv_new_uri (world, LV2_CORE__connectionOptional) };
        const Node reportsLatency { lilv_new_uri (world, LV2_CORE__reportsLatency) };

        const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
        std::vector<float> minimum (numPorts), maximum (numPorts), defaults (numPorts);
        lilv_plugin_get_port_ranges_float (plugin, minimum.data(), maximum.data(), defaults.data());
        controls.assign (numPorts, 0.0f);
        silence.assign (static_cast<size_t> (maxBlock), 0.0f);
        bool atomInConnected = false;

        for (uint32_t index = 0; index < numPorts; ++index)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, index);
            const bool input = lilv_port_is_a (plugin, port, inputPort.get());
            void* data = nullptr;
            if (lilv_port_is_a (plugin, port, audioPort.get()))
            {
                // Audio inputs all share one zero-filled block, while each output gets its own.
                // Growing the outer vector moves the inner vectors without moving their samples,
                // so data pointers already connected remain valid.
                if (input)
                    data = silence.data();
                else
                    data = audioOutputs.emplace_back (static_cast<size_t> (maxBlock), 0.0f).data();
            }
            else if (lilv_port_is_a (plugin, port, atomPort.get()))
            {
                // Queued events are written to a single buffer, so a second atom input is refused
                // rather than fed the same sequence.
                if (input && atomInConnected)
                    return fail (error, "more than one atom input");
                atomInConnected = atomInConnected || input;
                data = input ? atomIn.data() : atomOut.data();
            }
            else if (lilv_port_is_a (plugin, port, controlPort.get()))
            {
                // lilv reports NaN for a port without a default, and such a port starts at 0.
                // Nothing here changes a control input later, so it keeps this value; control
                // outputs are overwritten by the plug-in.
                controls[index] = std::isnan (defaults[index]) ? 0.0f : defaults[index];
                data = &controls[index];
                if (! input && lilv_port_has_property (plugin, port, reportsLatency.get()))
                    latencyPort = static_cast<int> (index);
            }
            else if (! lilv_port_has_property (plugin, port, optional.get()))
            {
                return fail (error, "port " + std::to_string (index) + " is of a kind this host does not know");
            }
            lilv_instance_connect_port (instance, index, data);
        }

        if (! atomInConnected)
            return fail (error, "no atom input for MIDI and time positions");
        if (audioOutputs.size() != 2)
            return fail (error, "expected two audio outputs, found " + std::to_string (audioOutputs.size()));
        return true;
    }

    // Appends one patch:Get or patch:Set object to the sequence being forged. The caller must
    // already have written the event's frame time. The value is encoded by declared type: 0.5 and
    // above is true for Bool, 2.5 becomes 3 for Int, and every other type, including an empty one,
    // is sent as Float.
    void writePatch (const Event& event)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, urid (event.kind == Event::patchGet ? LV2_PATCH__Get : LV2_PATCH__Set));
        if (! event.property.empty())
        {
            lv2_atom_forge_key (&forge, urid (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, urid (event.property.c_str()));
        }
        if (event.kind == Event::patchSet)
        {
            lv2_atom_forge_key (&forge, urid (LV2_PATCH__value));
            if (event.type == LV2_ATOM__Bool)
                lv2_atom_forge_bool (&forge, event.value >= 0.5);
            else if (event.type == LV2_ATOM__Int)
                lv2_atom_forge_int (&forge, static_cast<int32_t> (std::lround (event.value)));
            else
                lv2_atom_forge_float (&forge, static_cast<float> (event.value));
        }
        lv2_atom_forge_pop (&forge, &object);
    }

    /** A numeric atom's value and type, or nothing for another atom. */
    std::optional<PropertyValue> numeric (LV2_URID key, const LV2_Atom* atom)
    {
        // Reached when a patch:Set carries no value, since lv2_atom_object_get leaves the pointer
        // null for a key it does not find.
        if (atom == nullptr)
            return {};
        const char* type = unmapUri (this, atom->type);
        // An atom's body follows directly after its header, so stepping over one LV2_Atom reaches
        // it. The size is compared with the C type before each read below, so a mislabelled atom
        // yields nothing instead of being read past its end.
        const void* body = atom + 1;
        PropertyValue result { unmapUri (this, key) != nullptr ? unmapUri (this, key) : "", type != nullptr ? type : "", 0.0 };
        if (atom->type == urid (LV2_ATOM__Float) && atom->size == sizeof (float))
            result.value = *static_cast<const float*> (body);
        else if (atom->type == urid (LV2_ATOM__Double) && atom->size == sizeof (double))
            result.value = *static_cast<const double*> (body);
        else if ((atom->type == urid (LV2_ATOM__Int) || atom->type == urid (LV2_ATOM__Bool)) && atom->size == sizeof (int32_t))
            result.value = *static_cast<const int32_t*> (body);
        else if (atom->type == urid (LV2_ATOM__Long) && atom->size == sizeof (int64_t))
            result.value = static_cast<double> (*static_cast<const int64_t*> (body));
        else
            return {};
        return result;
    }

    // Decodes patch:Set and patch:Put objects from the output buffer, in sequence order. It only
    // reads, so it can be repeated, but the next run resets the buffer and the old messages are
    // gone.
    std::vector<PatchMessage> readPatchMessages()
    {
        std::vector<PatchMessage> messages;
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (atomOut.data());
        // The type is still Chunk if the plug-in wrote no sequence, and 0 before the first run.
        // Neither matches, so both give an empty list.
        if (sequence->atom.type != urid (LV2_ATOM__Sequence))
            return messages;
        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            // atom:Blank is the deprecated spelling of an object and has the same layout, so both
            // are accepted.
            if (event->body.type != urid (LV2_ATOM__Object) && event->body.type != urid (LV2_ATOM__Blank))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            const auto frame = static_cast<uint32_t> (event->time.frames);
            if (object->body.otype == urid (LV2_PATCH__Set))
            {
                const LV2_Atom* property = nullptr;
                const LV2_Atom* value = nullptr;
                lv2_atom_object_get (object, urid (LV2_PATCH__property), &property, urid (LV2_PATCH__value), &value, 0);
                PatchMessage message { PatchMessage::set, frame, {} };
                if (property != nullptr && property->type == urid (LV2_ATOM__URID))
                    if (auto v = numeric (reinterpret_cast<const LV2_Atom_URID*> (property)->body, value))
                        message.values.push_back (*v);
                // The message is kept even when its property or value could not be read; its list
                // of values is then empty, which lets a caller still see that a Set was sent.
                messages.push_back (message);
            }
            else if (object->body.otype == urid (LV2_PATCH__Put))
            {
                const LV2_Atom* body = nullptr;
                lv2_atom_object_get (object, urid (LV2_PATCH__body), &body, 0);
                PatchMessage message { PatchMessage::put, frame, {} };
                if (body != nullptr && (body->type == urid (LV2_ATOM__Object) || body->type == urid (LV2_ATOM__Blank)))
                {
                    // In a Put, each key of the body is itself the property, unlike a Set, where
                    // the property is a separate URID value. Entries that are not numeric are
                    // skipped and the rest kept.
                    LV2_ATOM_OBJECT_FOREACH (reinterpret_cast<const LV2_Atom_Object*> (body), property)
                    if (auto v = numeric (property->key, &property->value))
                        message.values.push_back (*v);
                }
                messages.push_back (message);
            }
        }
        return messages;
    }

    // Builds the list from the properties the plug-in declares as patch:writable. Missing text
    // stays empty and missing numbers stay unset. The range found here is what addPatchSet later
    // passes on as the value's atom type.
    std::vector<ParameterDescription> describeParameters()
    {
        const auto get = [&] (const LilvNode* subject, const char* predicate) -> Node
        {
            const Node p { lilv_new_uri (world, predicate) };
            // lilv returns a new node that the caller must free, or null if there is no such
            // statement; the wrapper handles both.
            return Node { lilv_world_get (world, subject, p.get(), nullptr) };
        };
        // Accepts integer and decimal literals alike. The value passes through a float before
        // widening, so a default of 0.1 comes back as roughly 0.1000000015; compare with a
        // tolerance.
        const auto number = [] (const Node& node) -> std::optional<double>
        {
            if (node == nullptr || ! (lilv_node_is_float (node.get()) || lilv_node_is_int (node.get())))
                return {};
            return lilv_node_as_float (node.get());
        };

        std::vector<ParameterDescription> result;
        const Node writable { lilv_new_uri (world, LV2_PATCH__writable) };
        const Node scalePoint { lilv_new_uri (world, LV2_CORE__scalePoint) };
        LilvNodes* properties = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable.get(), nullptr);
        LILV_FOREACH (nodes, i, properties)
        {
            const LilvNode* property = lilv_nodes_get (properties, i);
            ParameterDescription d;
            d.uri = lilv_node_as_uri (property);
            if (const auto label = get (property, "http://www.w3.org/2000/01/rdf-schema#label"))
                d.label = lilv_node_as_string (label.get());
            if (const auto range = get (property, "http://www.w3.org/2000/01/rdf-schema#range"); range != nullptr && lilv_node_is_uri (range.get()))
                d.range = lilv_node_as_uri (range.get());
            if (const auto unit = get (property, LV2_UNITS__unit); unit != nullptr && lilv_node_is_uri (unit.get()))
                d.unit = lilv_node_as_uri (unit.get());
            d.minimum = number (get (property, LV2_CORE__minimum));
            d.maximum = number (get (property, LV2_CORE__maximum));
            d.defaultValue = number (get (property, LV2_CORE__default));
            LilvNodes* points = lilv_world_find_nodes (world, property, scalePoint.get(), nullptr);
            LILV_FOREACH (nodes, j, points)
            {
                const LilvNode* point = lilv_nodes_get (points, j);
                const auto label = get (point, "http://www.w3.org/2000/01/rdf-schema#label");
                const auto value = number (get (point, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value"));
                // A point without a numeric value gets -1.0e9, which places it before ordinary
                // values in the sort below.
                d.scalePoints.emplace_back (label != nullptr ? lilv_node_as_string (label.get()) : "", value.value_or (-1.0e9));
            }
            lilv_nodes_free (points);
            // The query gives no order by value, so the points are sorted to make the list
            // ascending.
            std::sort (d.scalePoints.begin(), d.scalePoints.end(), [] (const auto& a, const auto& b) { return a.second < b.second; });
            result.push_back (std::move (d));
        }
        lilv_nodes_free (properties);
        return result;
    }

    // Stores the reason and returns false, so a failing step can report and leave in one
    // statement.
    static bool fail (std::string& error, const std::string& reason)
    {
        error = reason;
        return false;
    }

    // Turns the queue into the plug-in's input sequence, empties the queue and readies the output
    // buffer. It must come before each plug-in call: it also clears the previous block's events
    // from the input and its replies from the output.
    void writeInputSequence()
    {
        // A sequence must run forward in time. The stable sort keeps events on the same frame in
        // the order they were added, so a position queued before a note at frame 0 still reaches
        // the plug-in first.
        std::stable_sort (pending.begin(), pending.end(), [] (const Event& a, const Event& b) { return a.frame < b.frame; });

        // Setting the buffer also rewinds the forge, so each block overwrites the last one from
        // the start.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomIn.data()), atomBufferBytes);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& event : pending)
        {
            lv2_atom_forge_frame_time (&forge, event.frame);
            if (event.kind == Event::midiEvent)
            {
                // The header states 3 bytes, and the write then pads the body with 5 more to the
                // next 8-byte boundary. The padding is not part of the stated size.
                lv2_atom_forge_atom (&forge, sizeof (event.midiBytes), urid (LV2_MIDI__MidiEvent));
                lv2_atom_forge_write (&forge, event.midiBytes, sizeof (event.midiBytes));
                continue;
            }
            if (event.kind == Event::patchGet || event.kind == Event::patchSet)
            {
                writePatch (event);
                continue;
            }

            // In the order Ardour writes them.
            const auto& p = event.position;
            // The forge links open containers through these frames and enlarges each of them as
            // bytes are added. They must therefore be popped innermost first: this object before
            // the sequence.
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, urid (LV2_TIME__Position));
            lv2_atom_forge_key (&forge, urid (LV2_TIME__frame));
            lv2_atom_forge_long (&forge, p.frame);
            lv2_atom_forge_key (&forge, urid (LV2_TIME__speed));
            lv2_atom_forge_float (&forge, p.speed);
            lv2_atom_forge_key (&forge, urid (LV2_TIME__barBeat));
            lv2_atom_forge_float (&forge, p.barBeat);
            lv2_atom_forge_key (&forge, urid (LV2_TIME__bar));
            lv2_atom_forge_long (&forge, p.bar);
            lv2_atom_forge_key (&forge, urid (LV2_TIME__beatUnit));
            lv2_atom_forge_int (&forge, p.beatUnit);
            lv2_atom_forge_key (&forge, urid (LV2_TIME__beatsPerBar));
            lv2_atom_forge_float (&forge, p.beatsPerBar);
            lv2_atom_forge_key (&forge, urid (LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float (&forge, p.beatsPerMinute);
            // The beat key is left out altogether when no value was given, so the plug-in can tell
            // an absent beat from beat 0.
            if (p.beat.has_value())
            {
                lv2_atom_forge_key (&forge, urid (LV2_TIME__beat));
                lv2_atom_forge_double (&forge, *p.beat);
            }
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
        pending.clear();

        // An output sequence starts as a chunk announcing the space the plug-in may fill.
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
        out->atom.type = urid (LV2_ATOM__Chunk);
        // The size excludes the atom's own 8-byte header: 65536 - 8 = 65528. The plug-in replaces
        // type and size when it writes its sequence, so both are set again for every block.
        out->atom.size = static_cast<uint32_t> (atomBufferBytes - sizeof (LV2_Atom));
    }
};

// Returns null with the error text set if any step fails; the partly opened implementation is then
// released by its destructor. On success the error text is left untouched.
std::unique_ptr<Lv2Instrument> Lv2Instrument::load (const std::string& bundlePath, double sampleRate, int maxBlockSize, std::string& error)
{
    auto impl = std::make_unique<Impl>();
    if (! impl->open (bundlePath, sampleRate, maxBlockSize, error))
        return {};
    return std::unique_ptr<Lv2Instrument> (new Lv2Instrument (std::move (impl)));
}

Lv2Instrument::Lv2Instrument (std::unique_ptr<Impl> i)
    : impl (std::move (i))
{
}
// Defined here because destroying the owning pointer needs the complete Impl type, which exists
// only in this source file.
Lv2Instrument::~Lv2Instrument() = default;

std::string Lv2Instrument::uri() const
{
    return lilv_node_as_uri (lilv_plugin_get_uri (impl->plugin));
}

// Like the other add functions, this only queues. Nothing reaches the plug-in until the next run,
// which consumes the whole queue.
void Lv2Instrument::addPosition (uint32_t frame, const TimePosition& position)
{
    impl->pending.push_back ({ frame, Impl::Event::timePosition, position, {}, {}, {}, 0.0 });
}

// The message is always sent as three bytes, whatever the status.
void Lv2Instrument::addMidi (uint32_t frame, uint8_t status, uint8_t data1, uint8_t data2)
{
    impl->pending.push_back ({ frame, Impl::Event::midiEvent, {}, { status, data1, data2 }, {}, {}, 0.0 });
}

void Lv2Instrument::addPatchGet (uint32_t frame, const std::string& property)
{
    impl->pending.push_back ({ frame, Impl::Event::patchGet, {}, {}, property, {}, 0.0 });
}

// The parameter's range decides how the value is encoded, so a description from parameters() can
// be passed in unchanged.
void Lv2Instrument::addPatchSet (uint32_t frame, const ParameterDescription& parameter, double value)
{
    impl->pending.push_back ({ frame, Impl::Event::patchSet, {}, {}, parameter.uri, parameter.range, value });
}

// Gives -1 if no port reports latency, otherwise the port's current value rounded to whole
// samples, such as 64 for 63.6. Before the first run this may still be the port's default.
int Lv2Instrument::reportedLatency() const
{
    return impl->latencyPort < 0 ? -1 : static_cast<int> (std::lround (impl->controls[static_cast<size_t> (impl->latencyPort)]));
}

std::vector<PatchMessage> Lv2Instrument::patchMessages() const
{
    return impl->readPatchMessages();
}

std::vector<ParameterDescription> Lv2Instrument::parameters() const
{
    return impl->describeParameters();
}

// Asks the plug-in for its state and returns it as Turtle, or an empty string if either step
// fails. No port-value callback is passed, so control port values are not included.
std::string Lv2Instrument::saveState()
{
    LilvState* state = lilv_state_new_from_instance (impl->plugin, impl->instance, &impl->map, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, impl->features.data());
    if (state == nullptr)
        return {};
    char* text = lilv_state_to_string (impl->world, &impl->map, &impl->unmap, state, "urn:thudsmith:test-state", nullptr);
    std::string result = text != nullptr ? text : "";
    // The text is allocated by lilv and has to go back through lilv_free; it was copied into the
    // result first.
    lilv_free (text);
    lilv_state_free (state);
    return result;
}

// False means that the text could not be turned into a state. True says only that the state was
// handed to the plug-in, as the restore call returns no result. With no callback given, port
// values are left alone.
bool Lv2Instrument::restoreState (const std::string& turtle)
{
    LilvState* state = lilv_state_new_from_string (impl->world, &impl->map, turtle.c_str());
    if (state == nullptr)
        return false;
    lilv_state_restore (state, impl->instance, nullptr, nullptr, 0, impl->features.data());
    lilv_state_free (state);
    return true;
}

// Processes one block. The sample count must be between 0 and the maxBlockSize given to load,
// because the connected buffers hold exactly that many samples, and both destinations need room
// for the same count. Queued frames should lie below it.
void Lv2Instrument::run (int numSamples, float* left, float* right)
{
    impl->writeInputSequence();
    lilv_instance_run (impl->instance, static_cast<uint32_t> (numSamples));
    std::copy_n (impl->audioOutputs[0].data(), numSamples, left);
    std::copy_n (impl->audioOutputs[1].data(), numSamples, right);
}
} // namespace td::lv2host
