/*
 * Reads the check list line by line and spreads its values over the FirstResource maps, FirstUtil
 * and the launcher's own fields. No line is classified first: each is split at ";", at "|" and at
 * ",", and the field counts, with the keyword for comma lines, decide which values are taken. The
 * three passes write to different targets, so their order does not matter.
 */
#include "launcher/CheckList.h"

#include <vector>

#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "common/detail/TextScan.h"
#include "engine/Preferences.h"

namespace moon {

namespace {

// The fields are views into the list's text, so they must not be kept beyond the InitCheck call.
template <char Sep>
std::vector<std::string_view> Split(std::string_view line) {
    std::vector<std::string_view> fields;
    detail::ForEachField<Sep>(line, [&](std::string_view field) { fields.push_back(field); });
    return fields;
}

// An empty address or server list leaves its map alone, while an empty control or special field is
// still stored. The line "a;;;0" therefore sets only CheckDic, with "a" giving "0".
void ApplySemicolonFields(const std::vector<std::string_view>& f) {
    if (f.size() >= 2 && !f[1].empty()) FirstResource::UpdateUrlDic.Set(f[0], f[1]);
    if (f.size() >= 3 && !f[2].empty()) FirstResource::ServerListDic.Set(f[0], f[2]);
    if (f.size() >= 4) FirstResource::CheckDic.Set(f[0], f[3]);
    if (f.size() >= 5) FirstResource::SpcCheckDic.Set(f[0], f[4]);
}

void ApplyBarFields(const std::vector<std::string_view>& f) {
    if (f.size() >= 2 && !f[1].empty()) {
        FirstResource::UpdateUrlDic2.Set(f[0], f[1]);
        FirstUtil::WriteLog("init: {0} = {1}", f[0], f[1]);
    }
    if (f.size() >= 3 && !f[2].empty()) FirstResource::ServerListDic2.Set(f[0], f[2]);
}

void ApplyKeywordFields(const std::vector<std::string_view>& f, CheckListFields& fields) {
    // The keywords below may read f[0] to f[2] because of this test; a fourth field needs its own.
    if (f.size() < 3) return;
    if (f[0] == "luamain") {
        fields.luaMainUrl = f[1];
        fields.luaMainCrc = f[2];
    } else if (f[0] == "ctr") {
        FirstUtil::CtrPara1 = f[2];
        // The line has four fields; one that lost its last keeps the earlier value
        // rather than reading past the end.
        if (f.size() >= 4) FirstUtil::CtrPara2 = f[3];
    } else if (f[0] == "grayupdate") {
        std::string player = Preferences::GetString(CheckList::UID_KEY);
        // The empty id is tested first because a search for an empty string succeeds at position
        // 0, which would enrol a player without a stored id in every gray test.
        if (player.empty() || f[1].find(player) == std::string_view::npos) return;
        fields.tempGrayUpdateUrl = f[2];
        if (f.size() >= 4) FirstUtil::TempGrayUpdateServerListUrl = f[3];
    }
}

}  // namespace

void CheckList::InitCheck(std::string_view txt, CheckListFields& fields) {
    if (FirstUtil::noCheck == 1) return;
    detail::ForEachLine(txt, [&](std::string_view line) {
        ApplySemicolonFields(Split<';'>(line));
        ApplyBarFields(Split<'|'>(line));
        ApplyKeywordFields(Split<','>(line), fields);
    });
}

}  // namespace moon
