// The commands the unit knows, one table row each: number, name for the command log, and what it does.
// A command the table does not hold is answered with zeros and changes nothing.
#include <algorithm>
#include <cstring>

#include "unit_impl.h"
#include "wire.h"

namespace cusim {

// clang-format off
const ControlUnit::Impl::CommandRow ControlUnit::Impl::kCommandTable[] = {
    {CMD_DISCOVER, "CMD_DISCOVER", [](Impl&, const CommandRecord&, AnswerBytes& a) { a[0] = a[1] = 0xFF; }},
    {CMD_CONNECT, "CMD_CONNECT", [](Impl&, const CommandRecord&, AnswerBytes&) {}},
    {CMD_SET_SAMPLES, "CMD_SET_SAMPLES", [](Impl& u, const CommandRecord& c, AnswerBytes&) {
         // The count is stored with bit 0 cleared, so 513 becomes 512. As with every slot setter
         // here, nothing changes when SlotOf yields no slot.
         if (SlotState* s = u.SlotOf(c)) s->samples = c.par1 & ~1u; }},
    {CMD_SET_STACKS, "CMD_SET_STACKS", [](Impl& u, const CommandRecord& c, AnswerBytes&) {
         if (SlotState* s = u.SlotOf(c)) s->stacksExponent = c.par1; }},
    {CMD_SET_SIGNAL_POSITION, "CMD_SET_SIGNAL_POSITION", [](Impl& u, const CommandRecord& c, AnswerBytes&) {
         if (SlotState* s = u.SlotOf(c)) s->signalPosition = {static_cast<uint16_t>(c.par1), static_cast<uint16_t>(c.par2)}; }},
    {CMD_SET_FREQ_STEPS, "CMD_SET_FREQ_STEPS", [](Impl& u, const CommandRecord& c, AnswerBytes&) {
         if (SlotState* s = u.SlotOf(c)) s->freqSteps = static_cast<uint16_t>(c.par1); }},
    {CMD_SET_UNIT_PARAM, "CMD_SET_UNIT_PARAM", [](Impl& u, const CommandRecord& c, AnswerBytes&) { u.SetUnitParam(c); }},
    {CMD_SET_TRACE_INTERVAL, "CMD_SET_TRACE_INTERVAL", [](Impl& u, const CommandRecord& c, AnswerBytes&) {
         // An interval of 0 is stored as 1 tick per trace.
         if (SlotState* s = u.SlotOf(c)) s->traceInterval = std::max<uint32_t>(c.par1, 1); }},
    {CMD_SET_TRACE_MODES, "CMD_SET_TRACE_MODES", [](Impl& u, const CommandRecord& c, AnswerBytes&) {
         // This setting is unit-wide: par0 is not consulted, and any nonzero par1 turns
         // bidirectional on.
         u.unit.bidirectional = c.par1 != 0;
         u.unit.missedTraceMode = c.par2; }},
    {CMD_SET_DIRECTION, "CMD_SET_DIRECTION", [](Impl& u, const CommandRecord& c, AnswerBytes&) {
         // par1 is read as a signed 16-bit value: 65535, or anything else with bit 15 set, gives
         // -1; everything else, 0 included, gives +1.
         if (SlotState* s = u.SlotOf(c)) s->direction = static_cast<int16_t>(c.par1) < 0 ? -1 : 1; }},
    {CMD_SET_WHEEL_COUNTER, "CMD_SET_WHEEL_COUNTER", [](Impl& u, const CommandRecord& c, AnswerBytes&) { u.SetWheelCounter(c); }},
    {CMD_START_PREP, "CMD_START_PREP", [](Impl& u, const CommandRecord&, AnswerBytes&) { ++u.unit.startPrepCount; }},
    {CMD_START_MEASUREMENT, "CMD_START_MEASUREMENT", [](Impl& u, const CommandRecord& c, AnswerBytes&) { u.StartStream(c.par0); }},
    {CMD_STOP_MEASUREMENT, "CMD_STOP_MEASUREMENT", [](Impl& u, const CommandRecord&, AnswerBytes&) { u.StopStream(); }},
    {CMD_REQUEST_TRACE, "CMD_REQUEST_TRACE", [](Impl& u, const CommandRecord& c, AnswerBytes&) { u.RequestTrace(c); }},
    {CMD_SET_BEEPER, "CMD_SET_BEEPER", [](Impl& u, const CommandRecord& c, AnswerBytes&) {
         if (SlotState* s = u.SlotOf(c)) s->beeper = c.par1; }},
    {CMD_WHEEL_INPUT, "CMD_WHEEL_INPUT", [](Impl& u, const CommandRecord& c, AnswerBytes&) { u.SwitchWheelInput(c); }},
    {CMD_SET_RAMP, "CMD_SET_RAMP", [](Impl& u, const CommandRecord& c, AnswerBytes&) {
         if (SlotState* s = u.SlotOf(c)) s->ramp = static_cast<uint16_t>(c.par1); }},
    {CMD_START_PREP_ALL, "CMD_START_PREP_ALL", [](Impl& u, const CommandRecord&, AnswerBytes&) { ++u.unit.startPrepAllCount; }},
    {CMD_SET_CHANNEL_MASK, "CMD_SET_CHANNEL_MASK", [](Impl& u, const CommandRecord& c, AnswerBytes&) {
         // Only the low two bits are kept, so 7 is stored as 3.
         if (SlotState* s = u.SlotOf(c)) s->channelMask = static_cast<uint8_t>(c.par1 & 3); }},
    {CMD_SET_AUTOSTACK, "CMD_SET_AUTOSTACK", [](Impl& u, const CommandRecord& c, AnswerBytes&) {
         if (SlotState* s = u.SlotOf(c)) s->autostack = static_cast<uint8_t>(c.par1); }},
    {CMD_READ_WHEEL_COUNT, "CMD_READ_WHEEL_COUNT", [](Impl& u, const CommandRecord& c, AnswerBytes& a) {
         // For a source that IsWheelSource rejects, the answer stays all zeros; otherwise Put32
         // writes the signed counter's bit pattern.
         if (IsWheelSource(c.par0)) Put32(a.data(), static_cast<uint32_t>(u.unit.wheelCounter[c.par0])); }},
    {CMD_READ_UNIT_ID, "CMD_READ_UNIT_ID", [](Impl& u, const CommandRecord&, AnswerBytes& a) { Put32(a.data(), u.cfg.unitId); }},
    {CMD_READ_SLOT_INFO, "CMD_READ_SLOT_INFO", [](Impl& u, const CommandRecord& c, AnswerBytes& a) { u.ReadSlotInfo(c, a); }},
    {CMD_READ_CALIBRATION, "CMD_READ_CALIBRATION", [](Impl& u, const CommandRecord& c, AnswerBytes& a) { u.ReadCalibration(c, a); }},
    {CMD_SET_KILLSWITCH, "CMD_SET_KILLSWITCH", [](Impl& u, const CommandRecord& c, AnswerBytes&) {
         if (SlotState* s = u.SlotOf(c)) s->killSwitch = static_cast<uint8_t>(c.par1); }},
    {CMD_SET_SLOT_PARAM, "CMD_SET_SLOT_PARAM", [](Impl& u, const CommandRecord& c, AnswerBytes&) { u.SetSlotParam(c); }},
};
// clang-format on

const ControlUnit::Impl::CommandRow* ControlUnit::Impl::FindCommand(uint16_t cmd) {
    // A linear search over the table; if two rows share a number, the first one wins.
    const auto row = std::find_if(std::begin(kCommandTable), std::end(kCommandTable),
                                  [cmd](const CommandRow& r) { return r.cmd == cmd; });
    return row == std::end(kCommandTable) ? nullptr : row;
}

AnswerBytes ControlUnit::Impl::Handle(const CommandRecord& c) {
    // The answer starts zeroed, so an unknown command, or a handler that writes nothing, answers
    // with zeros.
    AnswerBytes a{};
    if (const CommandRow* row = FindCommand(c.cmd)) row->handle(*this, c, a);
    return a;
}

// This lookup is static, for the command log; numbers missing from the table read as "unknown".
const char* ControlUnit::CommandName(uint16_t cmd) {
    const Impl::CommandRow* row = Impl::FindCommand(cmd);
    return row ? row->name : "unknown";
}

void ControlUnit::Impl::SetUnitParam(const CommandRecord& c) {
    // The item is the low byte of par1, so 0x154 and 0x54 address the same entry. Every item is
    // recorded, and the wheel-source and trigger items also update their own fields.
    const uint8_t item = static_cast<uint8_t>(c.par1);
    unit.unitParams[item] = c.par2;
    if (item == kUnitParamWheelSource) unit.wheelSource = c.par2;
    // A nonzero trigger value leaves timeTrigger as it was; only SwitchWheelInput clears it.
    if (item == kUnitParamTrigger && c.par2 == 0) unit.timeTrigger = true;
}

void ControlUnit::Impl::SetWheelCounter(const CommandRecord& c) {
    // Walks 0..kMasterWheel and skips numbers that IsWheelSource rejects. With par0 kAllSlots
    // every source is loaded, otherwise just par0. par2 is reinterpreted as signed, so 0xFFFFFFFF
    // loads -1.
    for (uint32_t src = 0; src <= kMasterWheel; ++src) {
        if (!IsWheelSource(src) || (c.par0 != kAllSlots && c.par0 != src)) continue;
        unit.wheelCounterEnabled[src] = c.par1 != 0;
        unit.wheelCounter[src] = static_cast<int32_t>(c.par2);
    }
}

// Switching a wheel input on selects the wheel trigger.
void ControlUnit::Impl::SwitchWheelInput(const CommandRecord& c) {
    // Switching an input off clears only its flag; the trigger stays in wheel mode until
    // CMD_SET_UNIT_PARAM sets the trigger item to 0.
    if (!IsWheelSource(c.par0)) return;
    unit.wheelInputOn[c.par0] = c.par1 != 0;
    if (c.par1 != 0) unit.timeTrigger = false;
}

void ControlUnit::Impl::SetSlotParam(const CommandRecord& c) {
    SlotState* s = SlotOf(c);
    if (!s) return;
    // Item and value are both truncated to a byte, so a sensor value of 0x100 reads as 0 and
    // switches the sensor off.
    const uint8_t item = static_cast<uint8_t>(c.par1);
    if (item == kSlotParamSensor) s->sensorOn = static_cast<uint8_t>(c.par2) != 0;
    else if (item == kSlotParamHfOption) s->hfOption = static_cast<uint8_t>(c.par2);
    else s->otherSlotParams[item] = static_cast<uint8_t>(c.par2);
}

void ControlUnit::Impl::ReadSlotInfo(const CommandRecord& c, AnswerBytes& a) const {
    // Slots 8 and above, like an absent module or an unknown info item, answer all zeros.
    if (c.par0 >= 8) return;
    const SlotConfig& sc = cfg.slots[c.par0];
    if (c.par1 == kSlotInfoModule && sc.module != ModuleKind::None) {
        a[0] = 1;
        // The module kind goes into the high nibble of byte 3: Coaxial (8) gives 0x80, and
        // HighFrequency (12) gives 0xC0.
        a[3] = static_cast<uint8_t>(static_cast<uint8_t>(sc.module) << 4);
    } else if (c.par1 == kSlotInfoSensor) {
        a[0] = sc.sensorPresent ? 1 : 0;
    }
}

// The calibration value of a slot and ramp as a little-endian double.
void ControlUnit::Impl::ReadCalibration(const CommandRecord& c, AnswerBytes& a) const {
    // An out-of-range slot or ramp index leaves the answer zero.
    if (c.par0 >= 8 || c.par1 >= 4) return;
    const double v = cfg.slots[c.par0].calibration[c.par1];
    uint64_t bits;
    // memcpy takes the double's bit pattern, and the loop writes it least significant byte first,
    // whatever the host's byte order.
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) a[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// One trace of a slot and channel (par1 1 or 2) with its sensor record, numbered per channel from 0.
void ControlUnit::Impl::RequestTrace(const CommandRecord& c) {
    const int slot = c.par0;
    // par1 1 or 2 selects channel 0 or 1, while par1 0 gives -1; ChannelExists decides whether
    // slot and channel are valid. Nothing is sent while Gone() holds.
    const int ch = static_cast<int>(c.par1) - 1;
    if (!ChannelExists(slot, ch) || Gone()) return;
    std::vector<uint16_t> w;
    // Each slot and channel has its own counter at slot * 2 + ch. It is post-incremented, so the
    // first request is numbered 0, and only traces actually sent advance it.
    TraceRecord(w, slot, ch, requestNumber[slot * 2 + ch]++, true);
    // The sensor record is appended only when the sensor is both switched on by command and fitted
    // in the config.
    if (slots[slot].sensorOn && cfg.slots[slot].sensorPresent) SensorRecord(w, slot);
    SendDataWords(w);
}

}  // namespace cusim
