#pragma once

class QAbstractScrollArea;
class QObject;
class QWheelEvent;

// Where a wheel turn over a view goes, the same over every scroll area (forms,
// tables, trees, lists, texts): Shift+wheel and a sideways turn go sideways;
// the plain wheel goes down, and sideways only in a text that has no other way
// to go. The view under the pointer keeps the whole turn, a fraction of a notch
// included, while it can still go that way; only at its end does it leave the
// turn to the area it lies in.
namespace WheelRule {

// Scrolls `area` by the turn and accepts it, or ignores it where the area is
// at its end that way. False, with the event untouched, for a turn the rule
// leaves to the view's own handling (Ctrl, Alt or Meta held: zoom, pages).
bool turn(QAbstractScrollArea *area, QWheelEvent *event);

// The area shows a text (a label scrolled in it): the plain wheel moves it
// sideways where it can go only sideways. Text views do so unless told not to.
void setSidewaysText(QAbstractScrollArea *area, bool text);

// The scroll area whose viewport `object` is; null for anything else.
QAbstractScrollArea *areaOfViewport(QObject *object);

} // namespace WheelRule
