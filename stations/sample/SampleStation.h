// The element ids, timer ids and report codes of the sample station, for the hosts that drive it.
#pragma once
#include <cstdint>

enum : int32_t {
    // Elements.
    kSampleButton = 9991,
    kSampleReadOut = 9992,
    kSampleText = 9993,
    kSampleRadio = 9994,
    kSampleRadioOne = 9995,
    kSampleRadioTwo = 9996,
    kSampleArea = 9997,     // custom element: the child window's rectangle
    kSampleUnknownMember = 9999,
    // Widget commands (command 1) that make the station report.
    kSampleRescale = 9998,        // one record: target = index, value = x, data = width after rescaling
    kSampleReportServices = 9989, // one record per service id: target = id, data = the slot
    kSampleReportDepth = 9988,    // one record: value = the frame's command depth
    kSampleMoveArea = 9987,       // one record 160 (move widget) on the area
    kSampleBurst = 9986,          // 29 records 140 showing the counter in the text
    kSampleRegisterOrder = 9985,  // registers orders-menu entry 9985 (value 7); one record: value = 1 if the host took it
    // A widget-setting reply with a host block for target LowWord(b), count HighWord(b) & 0x7FFF
    // (no block when bit 15 of the high word is set) put through FreeSettingPayload for the text
    // and radio elements. One record: value = 1 if freed, data = the reply's pointer after, pointer
    // = the block (left to the caller when not freed).
    kSampleFreePayload = 9984,
    // Window tags and timers.
    kSampleTopTag = 1,
    kSampleChildTag = 2,
    kSampleBlinkTimerId = 1,
    kSampleChildTimerId = 2,
    // Records the windows append for their events: target = window tag.
    kSampleTraceMove = 9902,        // value x, data y (relative)
    kSampleTraceLButtonDown = 9903,
    kSampleTraceLButtonUp = 9904,
    kSampleTraceRButtonDown = 9905,
    kSampleTraceRButtonUp = 9906,
    kSampleTraceLoad = 9907,        // command 7
    kSampleTraceUnload = 9908,      // command 8
    kSampleTraceTimer = 9911,       // value timer id
    kSampleTraceExit = 9912,        // command 12
    kSampleTraceLeave = 9916,       // value: tag of the window entered, 0 none
    kSampleTraceEnter = 9917,       // value: tag of the window left, 0 none; data: packed screen point
    kSampleTraceChar = 9918,        // value character, data flags
    kSampleTraceKeyUp = 9920,       // value key, data key data
    kSampleTraceKeyDown = 9921,
    kSampleTraceMessage = 9922,     // another station's message (410) or a task-bar order (13728-13730):
                                    // target the message id, value its word
};
