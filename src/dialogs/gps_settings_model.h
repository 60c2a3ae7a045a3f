#pragma once
// The GPS settings dialog without its window: the port list (built-in ports by name, other receivers by path,
// any path typed), the six setting lists from the port's tables, and what opening, OK and Cancel do to the
// GPS port. The port is switched off while the dialog is open; Cancel puts it back as it was.
#include <functional>
#include <string>
#include <vector>

#include "platform/serial_devices.h"

namespace gpr {

class CGPSPort;

// One drop-down list: its texts, each item's data (an index into the setting's table) and the selection.
struct ChoiceList {
    std::vector<std::string> texts;
    std::vector<int> data;
    int selection = -1;  // -1: none

    void Add(std::string text, int value);
    void SelectData(int value);  // the item carrying value; none when no item does
    int SelectedData(int fallback) const;
};

class GpsSettingsModel {
public:
    using ListPorts = std::function<std::vector<SerialDevice>()>;
    static constexpr int kPathItem = -1;  // item data of a port given by its device path

    GpsSettingsModel(CGPSPort& port, ListPorts listPorts);

    // Opening: notes whether GPS recording runs, lists the ports, switches the port off, fills the lists.
    void OnInitDialog();
    // Stores the choices in the port and switches it on (a failed open shows the port's own message).
    void OnOK();
    // Reopens the port with its unchanged settings when it was open at opening.
    void OnCancel();

    // The port field: a list with a text the operator may type over. Choosing an item puts its text there.
    void SelectPort(int item);
    void TypePort(std::string text) { portText = std::move(text); }

    ChoiceList ports;  // item data: the port index, or kPathItem
    std::string portText;
    ChoiceList protocol, baudRate, dataBits, parity, stopBits, fileFormat;
    bool wasOpen = false;

private:
    void FillPorts();

    CGPSPort& m_port;
    ListPorts m_listPorts;
};

}  // namespace gpr
