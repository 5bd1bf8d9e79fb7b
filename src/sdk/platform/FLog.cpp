/*
 * Sends the game's event logs through the SDK facade. Events with a few loose fields go through
 * Send as dictionary entries, role events go through SendRole as a KXRole, and the load events
 * carry no parameter at all. No callback is passed and the returned text is dropped, so callers
 * learn nothing of the outcome. The first event creates the facade's invoker and client if nothing
 * else has.
 */
#include "sdk/platform/FLog.h"

#include <initializer_list>
#include <utility>

#include "sdk/core/KXRole.h"
#include "sdk/core/KXSDKApi.h"
#include "sdk/platform/KXSDKClient.h"

namespace moon {

namespace {

using Api = KXSDKApi<KXSDKClient>;

// A parameter entity of text entries; a key whose value is none is left out.
void Send(std::string_view apiName, std::initializer_list<std::pair<std::string_view, KXTextView>> entries) {
    KXParam param;
    for (const auto& [key, value] : entries) {
        // An empty text is still sent; only none drops the key.
        if (value) param.put(key, value);
    }
    Api::invoke(apiName, &param);
}

KXText Owned(KXTextView text) { return text ? KXText(std::string(*text)) : KXText(); }

// Unlike in Send, a none argument isn't skipped here: it leaves its property none, and the entity
// mapping deals with it.
void SendRole(std::string_view apiName, KXTextView roleId, KXTextView roleName, KXTextView roleLevel,
              KXTextView serverId, KXTextView serverName) {
    KXRole role;
    role.roleId = Owned(roleId);
    role.roleName = Owned(roleName);
    role.roleLevel = Owned(roleLevel);
    role.serverId = Owned(serverId);
    role.serverName = Owned(serverName);
    Api::invoke(apiName, &role);
}

}  // namespace

void FLog::logLoginFinish(KXTextView uid) { Send("logLoginFinish", {{"uid", uid}}); }

void FLog::logSelectServer(KXTextView roleLevel, KXTextView userName, KXTextView serverId) {
    // The user name travels under the key "name", not under its parameter's name.
    Send("logSelectServer", {{"roleLevel", roleLevel}, {"name", userName}, {"serverId", serverId}});
}

void FLog::logCreateRole(KXTextView roleId, KXTextView roleName, KXTextView serverId, KXTextView serverName) {
    // Creation takes no level from the caller, so the role is reported with the fixed level text
    // "0".
    SendRole("logCreateRole", roleId, roleName, "0", serverId, serverName);
}

void FLog::logEnterGame(KXTextView roleId, KXTextView roleName, KXTextView roleLevel, KXTextView serverId,
                        KXTextView serverName) {
    SendRole("logEnterGame", roleId, roleName, roleLevel, serverId, serverName);
}

void FLog::logRoleLevel(KXTextView roleLevel, KXTextView serverId) {
    Send("logRoleLevel", {{"roleLevel", roleLevel}, {"serverId", serverId}});
}

void FLog::logloadStartBeforeLogin() { Api::invoke("hw_api_logloadStartBeforeLogin"); }

void FLog::logloadFinishBeforeLogin() { Api::invoke("hw_api_logloadFinishBeforeLogin"); }

// With a none event name the call still goes out, with an empty parameter entity.
void FLog::logEventLog(KXTextView eventName) { Send("hw_api_logEventLog", {{"hw_param_logEventName", eventName}}); }

}  // namespace moon
