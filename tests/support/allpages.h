#pragma once

// Every layer's pages, registered as the program's start registers them, for
// tests of whole windows. PageRegistry::unregisterAll() undoes it.
void registerAllPages();
