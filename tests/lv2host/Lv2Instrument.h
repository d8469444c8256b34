#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace td::lv2host
{
/** One time:Position object as an LV2 host sends it. Ardour sends frame, speed, tempo, bar, beat
    in bar, beats per bar and beat unit, and no absolute beat. */
struct TimePosition
{
    int64_t frame = 0;
    float speed = 0.0f;
    float beatsPerMinute = 120.0f;
    int64_t bar = 0;      ///< counted from 0
    float barBeat = 0.0f; ///< beats of the beat unit since the bar's start
    float beatsPerBar = 4.0f;
    int32_t beatUnit = 4;
    std::optional<double> beat; ///< the absolute beat, which some hosts add
};

/** A parameter as the plug-in's description declares it: a patch:writable property. URIs in full. */
struct ParameterDescription
{
    std::string uri;
    std::string label;
    std::string range; ///< rdfs:range, the value's type
    std::string unit;  ///< units:unit, empty when none
    std::optional<double> minimum, maximum, defaultValue;
    std::vector<std::pair<std::string, double>> scalePoints; ///< label and value, by value
};

/** One property value in a patch message the plug-in sent. */
struct PropertyValue
{
    std::string property;
    std::string type; ///< the value atom's type
    double value = 0.0;
};

/** A patch:Set (one value) or patch:Put (the values of its body) from the plug-in's output. */
struct PatchMessage
{
    enum Kind
    {
        set,
        put
    };
    Kind kind;
    uint32_t frame;
    std::vector<PropertyValue> values;
};

/** An instrument plug-in loaded from an LV2 bundle through lilv and run the way an LV2 host runs
    it: an atom sequence of MIDI and time:Position events in, two audio channels out. The plug-in is
    found in the bundle, whatever its URI. Kept free of JUCE, whose own LV2 headers differ from the
    system's. */
class Lv2Instrument
{
public:
    /** Loads and activates the bundle's plug-in; null with the reason in error when that fails. */
    static std::unique_ptr<Lv2Instrument> load (const std::string& bundlePath, double sampleRate, int maxBlockSize, std::string& error);
    ~Lv2Instrument();

    Lv2Instrument (const Lv2Instrument&) = delete;
    Lv2Instrument& operator= (const Lv2Instrument&) = delete;

    std::string uri() const;

    /** Events for the next run, each at a frame of that block; they go out in frame order, events
        on the same frame in the order they were added. */
    void addPosition (uint32_t frame, const TimePosition& position);
    void addMidi (uint32_t frame, uint8_t status, uint8_t data1, uint8_t data2);

    /** A patch:Get as jalv and Qtractor send it at start-up: no subject, and either no property
        (every value wanted) or one. */
    void addPatchGet (uint32_t frame, const std::string& property = {});
    /** A patch:Set as a host sends it when the user moves a control: the value in the property's
        declared type (atom:Float, atom:Int or atom:Bool). */
    void addPatchSet (uint32_t frame, const ParameterDescription& parameter, double value);

    /** Runs one block of numSamples and writes the two output channels. */
    void run (int numSamples, float* left, float* right);

    /** The latency the plug-in reports on its latency port after the last run, in samples; -1
        without such a port. */
    int reportedLatency() const;

    /** The patch messages the plug-in sent in the last run, in order. */
    std::vector<PatchMessage> patchMessages() const;

    /** The parameters the plug-in's description declares. */
    std::vector<ParameterDescription> parameters() const;

    /** The plug-in's state as an LV2 host saves it (the state interface), as Turtle text, and
        the same restored into this instance. */
    std::string saveState();
    bool restoreState (const std::string& turtle);

private:
    struct Impl;
    explicit Lv2Instrument (std::unique_ptr<Impl>);
    std::unique_ptr<Impl> impl;
};
} // namespace td::lv2host
