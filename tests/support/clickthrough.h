#pragma once

#include "buttonhold.h"

#include <QAbstractButton>

// A button that sends waits for the answer of its last click. A test of what
// a page does while two of its commands wait at once (as from two buttons, or
// a run started while a stop is awaited) lets the next click through.
inline void letNextClickThrough(QAbstractButton *button)
{
    delete ButtonHold::of(button);
}
