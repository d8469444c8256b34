#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <vector>

namespace td
{
/** The undo history of the edits a user makes in the instrument's window. The processor keeps it,
    so closing and reopening the window keeps the history.

    Recorded, each as one step:
    - a change gesture on one parameter (a knob drag, a button press, a menu choice), from its
      value when the gesture began to its value when it ended;
    - a Scope (a preset load, a dice roll): every parameter whose value it changed, and the followed
      properties it changed (the preset marker, so undoing a load names the preset again); gestures
      inside a scope record nothing of their own.
    Not recorded: value changes without a gesture, which is how host automation, a state restore
    and the parameter tree's replaceState arrive, and the values that undo and redo set. The
    parameter tree has no undo manager of its own: it would record automation as well.

    A step holds normalised values; a change back to the value a gesture began with is no step, and
    a scope that changed neither a value nor a followed property is none.
    At most stepsKept steps are kept; older ones are dropped.

    Threads: message thread only. Gestures reported on any other thread are ignored; value changes,
    which hosts report on any thread, are not followed at all. */
class EditHistory final : private juce::AudioProcessorParameter::Listener
{
public:
    static constexpr int stepsKept = 64;

    /** Follows the gestures of every parameter the processor has now; the processor must outlive
        this history. */
    explicit EditHistory (juce::AudioProcessor& processor);
    ~EditHistory() override;

    /** Makes these properties of the tree that treeNow returns part of every scope's step: undo and
        redo set them back and forth with the parameters. treeNow is asked each time (a state
        restore may replace the tree). Message thread. */
    void followProperties (std::function<juce::ValueTree()> treeNow, std::initializer_list<juce::Identifier> ids);

    /** Records everything that happens to the parameters while it lives as one step, taken when the
        outermost scope closes (nothing when no value changed). Message thread. */
    class Scope
    {
    public:
        explicit Scope (EditHistory& history);
        ~Scope();

    private:
        EditHistory& history;
        std::vector<float> before;
        std::vector<juce::var> propertiesBefore;

        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

    /** Sets the parameters of the newest step back / the next undone step forward, as edits the host
        sees as gestures. False when there is none. Message thread. */
    bool undo();
    bool redo();
    bool canUndo() const { return undoManager.canUndo(); }
    bool canRedo() const { return undoManager.canRedo(); }

    /** Forgets every step. Message thread. */
    void clear();

private:
    class Step;
    struct Change
    {
        int index = 0; ///< into the processor's parameter list
        float before = 0.0f;
        float after = 0.0f;
    };
    struct PropertyChange
    {
        juce::Identifier id;
        juce::var before; ///< void: the property was not there
        juce::var after;
    };

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    std::vector<float> currentValues() const;
    std::vector<juce::var> currentProperties() const;
    void record (std::vector<Change> changes, std::vector<PropertyChange> propertyChanges = {});
    void apply (const std::vector<Change>& changes, const std::vector<PropertyChange>& propertyChanges, bool backwards);

    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::function<juce::ValueTree()> followedTree;
    std::vector<juce::Identifier> followedIds;
    std::vector<std::optional<float>> gestureStarts; ///< by parameter index: the value when its open gesture began
    juce::UndoManager undoManager;
    int scopeDepth = 0;
    bool applying = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditHistory)
};
} // namespace td
