/*
 * Makes nested sections transparent to input, accessibility and focus, so that their controls
 * behave like children of one parent. A recursive walk flattens the tree by descending into
 * sections and stopping at every other component. The traverser sorts that flat list, adds each
 * control's own parts, and finds the next or previous component by its position in the result,
 * which is rebuilt on every query.
 */
#include "Section.h"

#include <algorithm>
#include <tuple>

namespace td::ui
{
Section::Section (const juce::String& name)
    : juce::Component (name)
{
    setInterceptsMouseClicks (false, true);
}

std::unique_ptr<juce::AccessibilityHandler> Section::createAccessibilityHandler()
{
    return createIgnoredAccessibilityHandler (*this);
}

bool Section::isOnShownPage() const
{
    // Looks only at the direct parent, so a section nested deeper would not notice a hidden page
    // further up. Without a parent, its own visibility decides.
    const auto* page = getParentComponent();
    return isVisible() && (page == nullptr || page->isVisible());
}

namespace
{
void collect (const juce::Component& parent, std::vector<juce::Component*>& out, bool shownOnly)
{
    for (auto* c : parent.getChildren())
    {
        // Skipping a hidden or disabled section here also drops everything inside it, since the
        // walk never descends.
        if (shownOnly && ! (c->isVisible() && c->isEnabled()))
            continue;
        if (dynamic_cast<Section*> (c) != nullptr)
            collect (*c, out, shownOnly);
        else
            out.push_back (c);
    }
}

} // namespace

std::vector<juce::Component*> controlsIn (const juce::Component& root)
{
    std::vector<juce::Component*> out;
    collect (root, out, false);
    return out;
}

bool isShownIn (const juce::Component& root, const juce::Component& c)
{
    // The walk stops before root, so a hidden root does not make c count as hidden.
    for (auto* p = &c; p != nullptr && p != &root; p = p->getParentComponent())
        if (! p->isVisible())
            return false;
    return true;
}

std::vector<juce::Component*> ControlTraverser::getAllComponents (juce::Component* parent)
{
    std::vector<juce::Component*> controls;
    if (parent == nullptr)
        return controls;
    collect (*parent, controls, true);

    // As JUCE orders the children of one parent: explicit focus order, always-on-top, then place.
    const auto order = [parent] (const juce::Component* c)
    {
        // JUCE uses 0 for "no explicit order"; mapping it to the maximum puts those controls after
        // the explicitly numbered ones.
        const int explicitOrder = c->getExplicitFocusOrder() > 0 ? c->getExplicitFocusOrder() : std::numeric_limits<int>::max();
        // Controls may have different parents, so their positions are comparable only after
        // conversion to the common parent's coordinates.
        const auto place = parent->getLocalPoint (c->getParentComponent(), c->getPosition());
        return std::make_tuple (explicitOrder, c->isAlwaysOnTop() ? 0 : 1, place.y, place.x);
    };
    // Controls with equal keys keep their paint order because the sort is stable.
    std::stable_sort (controls.begin(), controls.end(), [&] (auto* a, auto* b) { return order (a) < order (b); });

    std::vector<juce::Component*> all;
    for (auto* c : controls)
    {
        all.push_back (c);
        // A control that is itself a focus container is listed without its parts, because focus
        // inside it is traversed separately.
        if (keyboard ? ! c->isKeyboardFocusContainer() : ! c->isFocusContainer())
        {
            const auto parts = keyboard ? juce::KeyboardFocusTraverser().getAllComponents (c) : juce::FocusTraverser().getAllComponents (c);
            all.insert (all.end(), parts.begin(), parts.end());
        }
    }
    if (keyboard)
        all.erase (std::remove_if (all.begin(), all.end(), [] (const juce::Component* c) { return ! c->getWantsKeyboardFocus(); }), all.end());
    return all;
}

juce::Component* ControlTraverser::getDefaultComponent (juce::Component* parent)
{
    const auto all = getAllComponents (parent);
    return all.empty() ? nullptr : all.front();
}

juce::Component* ControlTraverser::step (juce::Component* current, int direction)
{
    if (current == nullptr)
        return nullptr;
    const auto all = getAllComponents (keyboard ? current->findKeyboardFocusContainer() : current->findFocusContainer());
    const auto it = std::find (all.begin(), all.end(), current);
    if (it == all.end())
        return nullptr;
    const auto index = std::distance (all.begin(), it) + direction;
    // Stepping past either end gives nullptr instead of wrapping around.
    return index >= 0 && index < static_cast<std::ptrdiff_t> (all.size()) ? all[static_cast<size_t> (index)] : nullptr;
}

juce::Component* ControlTraverser::getNextComponent (juce::Component* current)
{
    return step (current, 1);
}

juce::Component* ControlTraverser::getPreviousComponent (juce::Component* current)
{
    return step (current, -1);
}
} // namespace td::ui
