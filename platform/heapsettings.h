#pragma once

namespace Platform {

// Large blocks (the log panes' text above all) are given pages of their own
// for good, so the pages they leave go back to the system.
//
// A full log pane drops its oldest lines as new ones come: its text is one
// buffer of some hundred kilobytes, grown as lines arrive and rewritten
// whole each time enough dropped text has piled up in it. The C library
// maps such a block apart, but once the first one is returned it raises its
// threshold and takes the next ones from the heap: each rewrite then leaves
// a hole of that size that small blocks settle in and keep resident, and
// resident memory creeps up for hours while the live heap stays flat.
// A fixed threshold keeps the library from raising it. Call before the
// program allocates much, once.
void keepLargeBlocksApart();

} // namespace Platform
