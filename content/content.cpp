/*
 * Runs a fixed list of generator functions in order, each writing its files under one directory
 * and reporting failure through the shared error string. WriteWorld runs every generator.
 * WriteMissionData runs a subset in the same relative order.
 */
#include "content.h"

#include "archive_writer.h"
#include "avoidance_config.h"
#include "base_world.h"
#include "colortables.h"
#include "definitions.h"
#include "keymaps.h"
#include "menu_content.h"
#include "media_writer.h"
#include "mission_writer.h"
#include "models.h"
#include "projectinfo.h"
#include "sound_writer.h"
#include "net_content.h"
#include "shell_fonts.h"
#include "shell_pictures.h"
#include "loading_screen.h"
#include "menu_screens.h"
#include "mission_table.h"
#include "campaign_content.h"
#include "result_content.h"
#include "sprite_writer.h"
#include "terrain_writer.h"
#include "texture_writer.h"
#include "lobby_content.h"

#include <filesystem>
#include <system_error>

namespace content {

namespace {
// Each format's generator, in the order they are written (later ones may pack earlier output).
using Generator = bool (*)(const std::string& dir, std::string* error);
// The loops skip a null entry rather than stop at it, so the trailing nullptr is harmless.
const Generator kGenerators[] = {
    WriteColorTables,
    WriteTerrainWorld,
    WriteBaseWorld,
    WriteValeTerrain,
    WriteModelWorld,
    WriteTextureWorld,
    WriteSpriteWorld,
    WriteDefinitionWorld,
    WriteSoundWorld,
    WriteMenuWorld,
    WriteProjectInfo,
    WriteCollisionConfig,
    WriteShellPictures,
    WriteLoadingScreens,
    WriteMenuScreens,
    WriteCampaignScreens,
    WriteResultScreens,
    WriteNetVehicleList,
    WriteArchiveWorld,
    WriteMissionWorld,
    RemovePackDirectory,
    WriteKeyMaps,
    WriteMediaWorld,
    WriteShellFonts,
    WriteNetWorld,
    WriteLobbyWorld,
    nullptr,  // the list ends here; generators go above this line
};
// The part of the list a loaded mission reads, in the same order.
const Generator kMissionDataGenerators[] = {
    WriteColorTables,   WriteTerrainWorld,    WriteBaseWorld,    WriteModelWorld,
    WriteTextureWorld,  WriteSpriteWorld,     WriteDefinitionWorld, WriteSoundWorld,
    WriteProjectInfo,   WriteCollisionConfig, WriteArchiveWorld, RemovePackDirectory,
    nullptr,
};
}  // namespace

bool WriteMissionData(const std::string& dir, std::string* error) {
    std::error_code ec;
    // An existing directory is no error; ec is set only when creation fails.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        if (error) *error = "cannot create " + dir + ": " + ec.message();
        return false;
    }
    // The first generator that fails ends the run, leaving its own message in error. Files written
    // before it stay in dir.
    for (Generator generate : kMissionDataGenerators)
        if (generate && !generate(dir, error)) return false;
    return true;
}

bool WriteWorld(const std::string& dir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        if (error) *error = "cannot create " + dir + ": " + ec.message();
        return false;
    }
    // RemovePackDirectory comes after WriteArchiveWorld in both lists. It also comes after
    // WriteColorTables and WriteDefinitionWorld, which write into kPackDirectory.
    for (Generator generate : kGenerators)
        if (generate && !generate(dir, error)) return false;
    return true;
}

}  // namespace content
