// mapkit types: the map types and the placeable things the editing tools offer, read
// from the development checkout's tables with the data path pointed at DATA_PATH.
#include <filesystem>
#include <ostream>

#include <CLI/CLI.hpp>

#include "engine/Paths.h"
#include "mapkit/Commands.h"
#include "nav/MapTypeAttribute.h"
#include "nav/MonsterTypeAttribute.h"

namespace moon::tools {

namespace {

struct TypesArguments {
    std::filesystem::path dataPath;
};

void ListThings(ObjType type, std::ostream& out) {
    out << ToString(type) << ":\n";
    if (type == ObjType::跳转点) {
        const auto& names = MonsterTypeAttribute::GetNames(type, "");
        for (std::size_t i = 0; i < names.size(); ++i) {
            out << "  " << MonsterTypeAttribute::GetTypeId(type, static_cast<int>(i), "") << "\t" << names[i] << "\n";
        }
        return;
    }
    for (const std::string& group : MonsterTypeAttribute::GetMapIds(type)) {
        const auto& names = MonsterTypeAttribute::GetNames(type, group);
        out << "  group " << group << ":\n";
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::int32_t id = MonsterTypeAttribute::GetTypeId(type, static_cast<int>(i), group);
            out << "    " << id << "\t" << names[i];
            if (auto config = MonsterTypeAttribute::GetConfigByTypeId(type, id)) {
                if (config->level >= 0) out << "\tlevel " << config->level;
                if (!config->Prefab.empty()) out << "\t" << config->Prefab;
            }
            out << "\n";
        }
    }
}

int RunTypes(const TypesArguments& arguments, std::ostream& out, std::ostream&) {
    // The tables lie at fixed places relative to the application data path.
    Paths::SetApplicationDataPath(arguments.dataPath.string());
    const auto& mapNames = MapTypeAttribute::GetNames();
    out << "map types (" << MapTypeAttribute::FilePath() << "):\n";
    for (std::size_t i = 0; i < mapNames.size(); ++i) {
        out << "  " << MapTypeAttribute::GetMapTypeByIdx(static_cast<int>(i)).value_or(0) << "\t" << mapNames[i]
            << "\n";
    }
    for (ObjType type : {ObjType::怪物, ObjType::Npc, ObjType::采集物, ObjType::跳转点}) ListThings(type, out);
    return 0;
}

}  // namespace

Command AddTypes(CLI::App& mapkit) {
    auto arguments = std::make_shared<TypesArguments>();
    CLI::App* command = mapkit.add_subcommand(
        "types", "the map types (DATA_PATH/../../../ExcelConfig/MapType.txt) and the\n"
                 "monsters, NPCs, collectibles and transport points\n"
                 "(DATA_PATH/../../GameLua/Config/Excel/dt_*.lua) by group");
    command->add_option("DATA_PATH", arguments->dataPath, "the application data path of a development checkout")
        ->required();
    return Declared<TypesArguments>(command, arguments, RunTypes);
}

}  // namespace moon::tools
