/*
 * Builds the GPS dialog's lists from a CGPSPort and an injected port lister, and writes the
 * choices back to the port. ChoiceList holds parallel text and data vectors plus a selection
 * index. OnInitDialog records whether the port was open, lists the ports, calls Enable(false) and
 * refills the six setting lists, whose item data are indexes into the port's tables. OnOK turns
 * portText into a port index or a device path, copies each selection back and calls Enable(true);
 * OnCancel calls Enable(true) only when the port was open at opening.
 */
#include "dialogs/gps_settings_model.h"

#include <cstdio>

#include "platform/text_file.h"
#include "positioning/gps_port.h"

namespace gpr {

void ChoiceList::Add(std::string text, int value)
{
    texts.push_back(std::move(text));
    data.push_back(value);
}

void ChoiceList::SelectData(int value)
{
    // The first matching item wins; for data {0, 1, 2}, value 2 selects item 2 and value 7 leaves
    // -1.
    selection = -1;
    for (size_t i = 0; i < data.size(); ++i)
        if (data[i] == value) {
            selection = static_cast<int>(i);
            return;
        }
}

int ChoiceList::SelectedData(int fallback) const
{
    // A selection outside the data, -1 or past the end, yields the fallback; OnOK passes the
    // port's current value, so that setting stays unchanged.
    return selection >= 0 && static_cast<size_t>(selection) < data.size() ? data[static_cast<size_t>(selection)]
                                                                          : fallback;
}

GpsSettingsModel::GpsSettingsModel(CGPSPort& port, ListPorts listPorts)
    : m_port(port), m_listPorts(std::move(listPorts))
{
}

namespace {

template <class Table>
void FillNames(ChoiceList& list, const Table& table, int current)
{
    // Item data is the table index, not the entry itself, so current is matched as an index too.
    for (size_t i = 0; i < table.size(); ++i) list.Add(table[i], static_cast<int>(i));
    list.SelectData(current);
}

template <class Table>
void FillNumbers(ChoiceList& list, const Table& table, int current)
{
    for (size_t i = 0; i < table.size(); ++i) list.Add(CFormat("%d", table[i]), static_cast<int>(i));
    list.SelectData(current);
}

}  // namespace

void GpsSettingsModel::FillPorts()
{
    ports = {};
    portText.clear();
    // Without a lister the list stays empty and the port text falls back to the stored device
    // path.
    const std::vector<SerialDevice> devices = m_listPorts ? m_listPorts() : std::vector<SerialDevice>{};
    for (const SerialDevice& d : devices) {
        if (d.uart >= kGpsPortCount) continue;  // built-in ports past the table are not offered
        // Negative uart values are devices known only by path; they carry kPathItem, so they are
        // matched by their text below.
        if (d.uart >= 0) ports.Add(GpsPortName(d.uart), d.uart);
        else ports.Add(d.path, kPathItem);
    }
    if (m_port.m_strDevice.empty()) {
        ports.SelectData(m_port.m_nComPort);
    } else {
        // No break: when two path items share the device's text, the last one is selected.
        for (size_t i = 0; i < ports.texts.size(); ++i)
            if (ports.data[i] == kPathItem && ports.texts[i] == m_port.m_strDevice) ports.selection = static_cast<int>(i);
    }
    portText = ports.selection >= 0 ? ports.texts[static_cast<size_t>(ports.selection)] : m_port.m_strDevice;
}

void GpsSettingsModel::OnInitDialog()
{
    // Taken before Enable(false) below, so it reflects the port as it was before the dialog
    // opened.
    wasOpen = m_port.IsOpen();
    FillPorts();
    m_port.Enable(false);
    // Reset first: Add appends, so reopening would otherwise double every list.
    protocol = {};
    baudRate = {};
    dataBits = {};
    parity = {};
    stopBits = {};
    fileFormat = {};
    FillNames(protocol, kGpsProtocolNames, m_port.m_nProtocol);
    FillNumbers(baudRate, kGpsBaudRates, m_port.m_nBaudRate);
    FillNumbers(dataBits, kGpsDataBits, m_port.m_nByteSize);
    FillNames(parity, kGpsParityNames, m_port.m_nParity);
    FillNames(stopBits, kGpsStopBitNames, m_port.m_nStopBits);
    FillNames(fileFormat, kGpsFileTypes, m_port.m_nOutputFormat);
}

void GpsSettingsModel::SelectPort(int item)
{
    if (item < 0 || static_cast<size_t>(item) >= ports.texts.size()) return;
    ports.selection = item;
    portText = ports.texts[static_cast<size_t>(item)];
}

void GpsSettingsModel::OnOK()
{
    // The text decides: a listed name, a built-in port's name typed, or any other text as a device path.
    // An empty field keeps the port as it was.
    int comIndex = kPathItem;
    // The last listed item with the same text wins; a path item yields kPathItem, so its text
    // still goes through the built-in names. Example: a text equal to GpsPortName(2) that is not
    // listed gives index 2.
    for (size_t i = 0; i < ports.texts.size(); ++i)
        if (ports.texts[i] == portText) comIndex = ports.data[i];
    for (int k = 0; comIndex == kPathItem && k < kGpsPortCount; ++k)
        if (GpsPortName(k) == portText) comIndex = k;
    if (comIndex != kPathItem) {
        m_port.m_nComPort = comIndex;
        m_port.m_strDevice.clear();
    } else if (!portText.empty()) {
        m_port.m_strDevice = portText;
    }
    m_port.m_nProtocol = protocol.SelectedData(m_port.m_nProtocol);
    m_port.m_nBaudRate = baudRate.SelectedData(m_port.m_nBaudRate);
    m_port.m_nByteSize = dataBits.SelectedData(m_port.m_nByteSize);
    m_port.m_nParity = parity.SelectedData(m_port.m_nParity);
    m_port.m_nStopBits = stopBits.SelectedData(m_port.m_nStopBits);
    m_port.m_nOutputFormat = fileFormat.SelectedData(m_port.m_nOutputFormat);
    m_port.Enable(true);
}

void GpsSettingsModel::OnCancel()
{
    if (wasOpen) m_port.Enable(true);
}

}  // namespace gpr
