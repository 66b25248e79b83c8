// The dongles' side of the soak run: a child process (this program, started
// with --dongles), so neither their memory nor their work is counted.
#pragma once

namespace SoakBench {


// The child: prints "port <path>" per dongle, then does what its standard
// input says, one command a line:
//   connect <dongle> <address hex>   a peer connects to the dongle's advertising;
//                                    "connected <dongle> <condix>" (-1: it could not)
//   disconnect <dongle> <condix>     that peer leaves
//   cis <dongle> <condix> <handle>   the peer asks for a CIS
//   still <dongle>                   that dongle streams nothing
//   stream                           the streams start
//   quiet                            the streams stop
//   stats                            a "stats" and an "open <dongle> <condix>..." line
//                                    per dongle, then "end"
// and prints "ended <dongle> <condix>" whenever a dongle's connection ends,
// by either side.
int runDongles(int argc, char **argv, int count);

} // namespace SoakBench
