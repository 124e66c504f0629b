#pragma once

// The process-wide reader of the device capabilities file
// "TervaneDeviceCapabilities.json". The file is optional and never written;
// without it the lookups find nothing.
//
// All operations may be called from any thread; they are serialised by the
// manager's own mutex.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZRAVDeviceCapabilities.h"
#include "ZRAVResult.h"
#include "ZRAVSourceDescription.h"
#include "ZonThreadMutex.h"

class ZRAVDeviceCapabilitiesManager
{
public:
    static constexpr const char* kFileName = "TervaneDeviceCapabilities.json";
    // The name of the entry that supplies the defaults of every entry.
    static constexpr const char* kDefaultsEntryName = "DirectShow Defaults";

    // Never destroyed, so threads still running at process exit may use it.
    static ZRAVDeviceCapabilitiesManager& GetInstance();

    // Loads the file from the folder (the current folder when empty) and
    // replaces the whole content. ErrNotFound without the file, ErrUnknown
    // when it cannot be read, ErrInvalidFormat when it is not well-formed
    // UTF-8, nests deeper than the document handle reads, or is not JSON; the
    // content is then unchanged.
    ZRAVResult Init(const std::string& folder);

    // Copies the entry of the device into *capabilities: Ok for an exact
    // match, OkButIncomplete with the first entry when all devices are
    // allowed, ErrNotFound otherwise (also when all are allowed but there is
    // no entry), ErrNullPointer without an object.
    ZRAVResult GetCapabilities(const ZRAVDeviceId& id,
                               const std::shared_ptr<ZRAVDeviceCapabilitiesVideoCapture>& capabilities);

    // True when some entry has both ids.
    bool IsKnownDevice(uint16_t vendorID, uint16_t productID);
    // True when at least one entry is loaded.
    bool HasCapabilities();
    bool GetAllowAllDevices();
    std::string GetFolder();
    // A copy of the entries in file order.
    std::vector<ZRAVDeviceCapabilitiesVideoCapture> GetEntries();

    // Reads a capabilities document from JSON text into a flag and entries
    // (no file, no state). False when the text is not JSON.
    static bool ReadDocument(const std::string& text, bool& allowAllDevices,
                             std::vector<ZRAVDeviceCapabilitiesVideoCapture>& entries);

    ZRAVDeviceCapabilitiesManager(const ZRAVDeviceCapabilitiesManager&) = delete;
    ZRAVDeviceCapabilitiesManager& operator=(const ZRAVDeviceCapabilitiesManager&) = delete;

private:
    ZRAVDeviceCapabilitiesManager() = default;
    ~ZRAVDeviceCapabilitiesManager() = default;

    CZonThreadMutex m_mutex;
    bool m_allowAllDevices = false;
    std::vector<ZRAVDeviceCapabilitiesVideoCapture> m_entries;
    std::string m_folder;
};

// The built-in test-generator sources that the engine manager lists.
std::vector<ZRAVSourceDescription> GetTestGeneratorSources();
