/*
 * Turns finished parameter gestures and closed scopes into undo steps held by a juce::UndoManager,
 * and writes stored values back on request. Both sources end in record(), which gives each step
 * its own transaction; undo() and redo() return through Step into apply(). Two shared members
 * decide what counts as an edit: scopeDepth silences gestures inside a scope, and applying
 * silences the gestures that apply() itself sends.
 */
#include "EditHistory.h"

#include <utility>

namespace td
{
namespace
{
// Also false while no message manager exists; asking does not create one.
bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

// Every step counts one unit and the budget holds one, so the undo manager drops old steps as soon
// as more than stepsKept are stored: exactly the newest stepsKept stay.
constexpr int unitsPerStep = 1;
constexpr int unitBudget = 1;
} // namespace

/** One recorded step. It is recorded after the edit happened, so its first perform does nothing. */
class EditHistory::Step final : public juce::UndoableAction
{
public:
    Step (EditHistory& owner, std::vector<Change> changesToKeep, std::vector<PropertyChange> propertiesToKeep)
        : history (owner),
          changes (std::move (changesToKeep)),
          properties (std::move (propertiesToKeep))
    {
    }

    bool perform() override
    {
        // The exchange yields the old flag: false on the call the undo manager makes while
        // recording, true on each redo after it.
        if (! std::exchange (recorded, true))
            return true;
        history.apply (changes, properties, false);
        return true;
    }

    bool undo() override
    {
        history.apply (changes, properties, true);
        return true;
    }

    int getSizeInUnits() override { return unitsPerStep; }

private:
    // The undo manager that owns the steps is a member of this history, so no step outlives the
    // reference.
    EditHistory& history;
    std::vector<Change> changes;
    std::vector<PropertyChange> properties;
    bool recorded = false;
};

// Members initialise in the order the header declares them, so parameters is filled before
// gestureStarts takes its size from it.
EditHistory::EditHistory (juce::AudioProcessor& processor)
    : parameters (processor.getParameters()),
      gestureStarts (static_cast<size_t> (parameters.size())),
      undoManager (unitBudget, stepsKept)
{
    for (auto* parameter : parameters)
        parameter->addListener (this);
}

EditHistory::~EditHistory()
{
    for (auto* parameter : parameters)
        parameter->removeListener (this);
}

void EditHistory::followProperties (std::function<juce::ValueTree()> treeNow, std::initializer_list<juce::Identifier> ids)
{
    followedTree = std::move (treeNow);
    followedIds.assign (ids.begin(), ids.end());
}

// Gives one entry per followed id, in order and void where the tree or property is missing, so two
// snapshots can be compared by index.
std::vector<juce::var> EditHistory::currentProperties() const
{
    std::vector<juce::var> values;
    values.reserve (followedIds.size());
    const auto tree = followedTree ? followedTree() : juce::ValueTree();
    for (const auto& id : followedIds)
        values.push_back (tree.isValid() ? tree.getProperty (id) : juce::var());
    return values;
}

std::vector<float> EditHistory::currentValues() const
{
    std::vector<float> values;
    values.reserve (static_cast<size_t> (parameters.size()));
    for (auto* parameter : parameters)
        values.push_back (parameter->getValue());
    return values;
}

void EditHistory::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    // The thread first: the flags below belong to the message thread.
    if (! onMessageThread() || applying || scopeDepth > 0 || ! juce::isPositiveAndBelow (parameterIndex, parameters.size()))
        return;

    auto& start = gestureStarts[static_cast<size_t> (parameterIndex)];
    const float value = parameters[parameterIndex]->getValue();
    if (gestureIsStarting)
    {
        // A repeated start keeps the first value, so the step covers the whole gesture.
        if (! start.has_value())
            start = value;
        return;
    }
    // Happens when the gesture began inside a scope, or when clear() ran while it was open.
    if (! start.has_value())
        return;
    const float before = *start;
    start.reset();
    if (value != before)
        record ({ { parameterIndex, before, value } });
}

EditHistory::Scope::Scope (EditHistory& owner)
    : history (owner)
{
    jassert (onMessageThread());
    // Only the outermost scope takes snapshots. Nested ones leave theirs empty, and their
    // destructors return before reading them.
    if (history.scopeDepth++ == 0)
    {
        before = history.currentValues();
        propertiesBefore = history.currentProperties();
    }
}

EditHistory::Scope::~Scope()
{
    if (--history.scopeDepth > 0)
        return;
    const auto after = history.currentValues();
    std::vector<Change> changes;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i])
            changes.push_back ({ static_cast<int> (i), before[i], after[i] });
    const auto propertiesAfter = history.currentProperties();
    std::vector<PropertyChange> propertyChanges;
    // A var comparison converts between types, so a present value can equal a missing one. The
    // void test keeps them apart, because apply() removes the property for one and sets it for the
    // other.
    for (size_t i = 0; i < propertiesAfter.size() && i < propertiesBefore.size(); ++i)
        if (propertiesAfter[i] != propertiesBefore[i] || propertiesAfter[i].isVoid() != propertiesBefore[i].isVoid())
            propertyChanges.push_back ({ history.followedIds[i], propertiesBefore[i], propertiesAfter[i] });
    // A load of another preset with the same values still names another preset: a step too.
    if (! changes.empty() || ! propertyChanges.empty())
        history.record (std::move (changes), std::move (propertyChanges));
}

void EditHistory::record (std::vector<Change> changes, std::vector<PropertyChange> propertyChanges)
{
    // Without a new transaction the step would join the previous one, and a single undo would
    // revert both edits.
    undoManager.beginNewTransaction();
    // The undo manager takes ownership of the step and performs it at once, which Step answers by
    // doing nothing.
    undoManager.perform (new Step (*this, std::move (changes), std::move (propertyChanges)));
}

void EditHistory::apply (const std::vector<Change>& changes, const std::vector<PropertyChange>& propertyChanges, bool backwards)
{
    // Makes parameterGestureChanged ignore the gestures sent below, which would otherwise be
    // recorded as new steps and discard the redo steps.
    const juce::ScopedValueSetter<bool> notRecorded (applying, true);
    for (const auto& change : changes)
    {
        auto* parameter = parameters[change.index];
        const float value = backwards ? change.before : change.after;
        // Inside a user's open gesture (a key pressed mid-drag) a second gesture may not begin.
        const bool inOpenGesture = gestureStarts[static_cast<size_t> (change.index)].has_value();
        if (! inOpenGesture)
            parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        if (! inOpenGesture)
            parameter->endChangeGesture();
    }
    auto tree = followedTree && ! propertyChanges.empty() ? followedTree() : juce::ValueTree();
    for (const auto& change : propertyChanges)
    {
        const auto& value = backwards ? change.before : change.after;
        // Void marks a property that was absent, so it is removed again. The null undo manager
        // keeps the tree from recording these writes.
        if (value.isVoid())
            tree.removeProperty (change.id, nullptr);
        else
            tree.setProperty (change.id, value, nullptr);
    }
}

bool EditHistory::undo()
{
    jassert (onMessageThread());
    return undoManager.undo();
}

bool EditHistory::redo()
{
    jassert (onMessageThread());
    return undoManager.redo();
}

void EditHistory::clear()
{
    undoManager.clearUndoHistory();
    // A drag still open now records nothing when it ends, as its starting value belongs to the
    // forgotten history.
    for (auto& start : gestureStarts)
        start.reset();
}
} // namespace td
