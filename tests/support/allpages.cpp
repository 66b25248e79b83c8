/*
 * Registers every layer's page makers in one call: connection, advertising, isochronous, then test
 * mode.
 */
#include "allpages.h"

#include "advertisingpages.h"
#include "connectionpages.h"
#include "isochronouspages.h"
#include "testmodepages.h"

void registerAllPages()
{
    registerConnectionPages();
    registerAdvertisingPages();
    registerIsochronousPages();
    registerTestModePages();
}
