/*
 * Builds the result object from five identity fields and passes it to WriteResponse, which adds id
 * and jsonrpc.
 */
#include "ZRMXWebsocketServerResponsegetApplicationInfos.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

std::string ZRMXWebsocketServerResponsegetApplicationInfos::ToJSON() const
{
    nlohmann::json result = nlohmann::json::object();
    result[ZRMXWebsocketKeys::appId] = appId;
    result[ZRMXWebsocketKeys::appName] = appName;
    result[ZRMXWebsocketKeys::version] = version;
    // The order of these assignments does not matter, since the writer sorts object keys by bytes.
    result[ZRMXWebsocketKeys::build] = build;
    result[ZRMXWebsocketKeys::interfaceRevision] = interfaceRevision;
    return ZRMXWebsocketMessageJSON::WriteResponse(*this, std::move(result));
}
