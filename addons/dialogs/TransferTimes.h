// How long the transfer dialogs wait for a silent instrument, and how long
// the multi receive window stays after completion. One place so that tests
// can shorten them (never by sleeping the real time).
#pragma once

namespace TransferTimes {

struct Values
{
    int firstReportMs = 8000;  // from the start of a receive to its first report
    int nextReportMs = 4000;   // between reports of a voice or multi receive
    int presetNextMs = 8000;   // between reports of the preset voice receive
    int closeDelayMs = 100;    // the multi receive window after completion
};

// GUI thread. The values in use.
const Values &current();
// GUI thread. Tests set shorter values; reset() puts the defaults back.
void set(const Values &values);
void reset();

} // namespace TransferTimes
