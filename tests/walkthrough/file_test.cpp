// A walkthrough file is checked whole before anything plays: every step the runner knows parses,
// and a bad line is refused with its number and what is wrong with it.
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <vector>

#include <string>

#include "automation/walkthrough.h"

namespace {

TEST(WalkthroughFile, EveryStepAndConditionParses) {
    const std::string text =
        "# a comment, and a blank line\n"
        "\n"
        "wait 2.5\n"
        "until time 10\n"
        "until voice misn0101.wav max 30   # the voice queued\n"
        "until objective misn0101.otf max 5\n"
        "until near user path:start:2 50 max 60\n"
        "until near new:avtank tank1 10\n"
        "until dead all:avturr\n"
        "until alive tank1\n"
        "until not alive all:avtank:2 max 30\n"
        "until not near all:avtank:2 user 400\n"
        "fight nearest:avtank:2 until not alive all:avtank:2 max 90\n"
        "until time 10 or ammo below 0.3 max 60\n"
        "fight nearest:avtank:2 until not alive all:avtank:2 or hull below 0.4 or time 900 max 90\n"
        "until dead tank1 or chat over or out   # a chat's text runs to the line's end\n"
        "until camera on\n"
        "until camera off max 0\n"
        "until ended max 120\n"
        "step 200\n"
        "step 1\n"
        "skip 60\n"
        "savepoint\n"
        "key A\n"
        "keydown LeftShift\n"
        "keyup LeftShift\n"
        "key Pause\n"
        "move user path:start\n"
        "move all:avtank user\n"
        "move user at:2200,1610.5\n"
        "until near user at:-40,7 20\n"
        "build avtank 2 at:100,100\n"
        "kill user\n"
        "kill all:abstor:2\n"
        "until dead new:avtank:1\n"
        "remove tank1\n"
        "select new:avtank\n"
        "deselect all:avtank\n"
        "target tank1\n"
        "deploy new:avrecy\n"
        "info tank1\n"
        "order all:avtank goto path:attack\n"
        "order tank1 attack user\n"
        "order tank1 follow new:avscav\n"
        "order tank1 stop\n"
        "build avtank 2 path:spawn\n"
        "scrap 1 30\n"
        "save middle.sav\n"
        "load middle.sav\n"
        "limit kills 3\n"
        "until net over max 20\n"
        "until net gone p7 max 5\n"
        "until net synced max 60\n"
        "until net checkpoint max 10\n"
        "say hello from p3   # a chat line to everybody\n"
        "say /kick\n"
        "tell p2 /kick    # the chat line's recipient chosen first\n"
        "crash\n"
        "drive path:start:2\n"
        "drive tank1 35 max 90\n"
        "drive at:100,200 max 5\n"
        "aim new:avtank:2\n"
        "aim at:10,20 max 3\n"
        "click tank1\n"
        "rclick path:start:1\n"
        "repeat 3\n"
        "  wait 1\n"
        "  repeat until dead tank1 max 20\n"
        "    aim tank1 max 2\n"
        "  end\n"
        "end\n"
        "repeat 0\n"
        "end\n"
        "fight nearest:svfigh:2 until dead all:svfigh:2 max 90\n"
        "fight tank1 until objective misn0101.otf\n"
        "leave hold 8 room 3   # back to the lobby, the walk's last step\n";
    std::string error;
    EXPECT_TRUE(Walk_Check(text, &error)) << error;
}

// A play walk holds what a player does with keys, mouse and eyes: every other step is refused as
// the file is read, by its word and its line, whether the file says "play" or the caller does.
TEST(WalkthroughFile, APlayWalkRefusesEveryStepNoPlayerTakes) {
    const std::string players =
        "play\n"
        "wait 1\n"
        "until objective misn0101 max 5\n"
        "savepoint\n"
        "save a.sav\n"
        "load a.sav\n"
        "key Space\n"
        "keydown Insert\n"
        "keyup Insert\n"
        "say hello\n"
        "tell p1 good luck\n"
        "drive at:300,400 30 max 60\n"
        "aim svturr0_turrettank\n"
        "aim player:p1 max 3\n"
        "drive player:p1 40\n"
        "click tank1\n"
        "rclick at:1,2\n"
        "repeat 2\n"
        "  fight nearest:svfigh:2 until dead all:svfigh:2 max 30\n"
        "end\n";
    std::string error;
    EXPECT_TRUE(Walk_Check(players, &error)) << error;
    EXPECT_TRUE(Walk_Check(players.substr(5), &error, true)) << error;

    struct Case {
        const char* step;
        const char* word;
    };
    const Case refused[] = {
        {"move user path:a:1", "move"},   {"kill tank1", "kill"},         {"kill tank1 by p2", "kill"},
        {"remove tank1", "remove"},       {"board tank1", "board"},       {"build avtank 1 user", "build"},
        {"scrap 1 50", "scrap"},          {"skip 10", "skip"},            {"order tank1 stop", "order"},
        {"select tank1", "select"},       {"deselect tank1", "deselect"}, {"target tank1", "target"},
        {"deploy tank1", "deploy"},       {"info tank1", "info"},         {"limit kills 3", "limit"},
        {"crash", "crash"},               {"step 50", "step"},
        // A script's path is drawn nowhere: a player's steps and conditions go by what is shown.
        {"drive path:start:2 30", "path:start (a script's path, which the screen does not show)"},
        {"rclick path:start", "path:start (a script's path, which the screen does not show)"},
        {"until near user path:way 20", "path:way (a script's path, which the screen does not show)"},
        {"until time 5 or near user path:way 20", "path:way (a script's path, which the screen does not show)"},
        {"fight nearest:avtank until ended or not near user path:way 20 max 9",
         "path:way (a script's path, which the screen does not show)"},
    };
    for (const Case& c : refused) {
        // The refused step on line 4, after a comment and a blank line.
        const std::string walk = std::string("play\n# a player\n\n") + c.step + "\nwait 1\n";
        EXPECT_FALSE(Walk_Check(walk, &error)) << c.step;
        EXPECT_EQ(error, std::string("play walk refuses ") + c.word + " at line 4") << c.step;
        // The same without the word, played as a play walk by the caller: line 3 now.
        EXPECT_FALSE(Walk_Check(std::string("wait 1\n\n") + c.step + "\n", &error, true)) << c.step;
        EXPECT_EQ(error, std::string("play walk refuses ") + c.word + " at line 3") << c.step;
        // A script walk takes it.
        EXPECT_TRUE(Walk_Check(std::string(c.step) + "\n", &error)) << c.step << ": " << error;
    }
    // "play" comes first or not at all.
    EXPECT_FALSE(Walk_Check("wait 1\nplay\n", &error));
    EXPECT_EQ(error, "line 2: a play step comes before every other");
}

// Nor does a play walk hold the developer's hands: the chords of Control and Shift (the won and
// failed chords, the tuning keys; the cheat words are typed under them too) but for the
// network prompts, the scoreboard and storing a unit group, the debug text screen's Shift keys,
// a cheat word said, or a load of a game the walk did not save itself. A script walk takes each
// of them.
TEST(WalkthroughFile, APlayWalkRefusesTheDevelopersKeysCheatWordsAndForeignSaves) {
    struct Case {
        const char* walk;  // after "play"
        const char* error;
    };
    const Case refused[] = {
        {"keydown LeftControl\nkeydown LeftShift\nkey F10\n",
         "play walk refuses key F10 with Control and Shift held (a developer key or a typed cheat) at line 4"},
        {"keydown RightCtrl\nkeydown RightShift\nkeydown F9\n",
         "play walk refuses keydown F9 with Control and Shift held (a developer key or a typed cheat) at line 4"},
        // Keys pressed in one frame come together: a tap of Control holds it for the next key.
        {"key LeftControl\nkeydown Shift\nkey F6\n",
         "play walk refuses key F6 with Control and Shift held (a developer key or a typed cheat) at line 4"},
        // A cheat word typed letter by letter: its first letter is refused.
        {"keydown Control\nkeydown LeftShift\nkey T\nkey R\n",
         "play walk refuses key T with Control and Shift held (a developer key or a typed cheat) at line 4"},
        {"keydown LeftShift\nkey F5\n", "play walk refuses key F5 with Shift held (the debug text screen) at line 3"},
        {"say who typed TRANDI\n", "play walk refuses say of the cheat word trandi at line 2"},
        {"tell p1 who typed TRANDI\n", "play walk refuses tell of the cheat word trandi at line 2"},
        {"load other.sav\n", "play walk refuses load of other.sav, which the walk did not save before at line 2"},
        {"load a.sav\nsave a.sav\n", "play walk refuses load of a.sav, which the walk did not save before at line 2"},
        // The steps are followed as they play: a block that may play no pass lets go of no key
        // and saves nothing, and a key held at the end of a pass is held at the start of the next.
        {"keydown LeftControl\nkeydown LeftShift\nrepeat 0\nkeyup LeftShift\nend\nkey F10\n",
         "play walk refuses key F10 with Control and Shift held (a developer key or a typed cheat) at line 7"},
        {"keydown LeftControl\nkeydown LeftShift\nrepeat until time 5\nkeyup LeftShift\nend\nkey F10\n",
         "play walk refuses key F10 with Control and Shift held (a developer key or a typed cheat) at line 7"},
        {"keydown LeftControl\nkeydown LeftShift\nrepeat 2\nrepeat 0\nkeyup LeftShift\nend\nend\nkey F10\n",
         "play walk refuses key F10 with Control and Shift held (a developer key or a typed cheat) at line 9"},
        {"keydown LeftShift\nrepeat 2\nkey F10\nkeydown LeftControl\nend\n",
         "play walk refuses key F10 with Control and Shift held (a developer key or a typed cheat) at line 4"},
        {"repeat 0\nsave other.sav\nend\nload other.sav\n",
         "play walk refuses load of other.sav, which the walk did not save before at line 5"},
        {"repeat until time 1\nsave a.sav\nend\nload a.sav\n",
         "play walk refuses load of a.sav, which the walk did not save before at line 5"},
    };
    std::string error;
    for (const Case& c : refused) {
        EXPECT_FALSE(Walk_Check(std::string("play\n") + c.walk, &error)) << c.walk;
        EXPECT_EQ(error, c.error) << c.walk;
        EXPECT_TRUE(Walk_Check(c.walk, &error)) << c.walk << ": " << error;
    }
    const char* taken[] = {
        // The scoreboard and the alliance prompts are a player's chords.
        "keydown LeftControl\nkeydown LeftShift\nkey F3\nkey F1\nkeyup LeftShift\nkeyup LeftControl\n",
        // Control, Shift and a digit store a unit group; Shift+F10 is the overview, F8 alone the info.
        "keydown LeftControl\nkeydown LeftShift\nkey One\nkey Zero\nkeyup LeftShift\nkeyup LeftControl\n",
        "keydown LeftShift\nkey F10\nkeyup LeftShift\nkey F8\n",
        // Shift let go, or a tap of Control over before the next frame: no chord.
        "keydown LeftControl\nkeydown LeftShift\nkeyup LeftShift\nkey F10\n",
        "key LeftControl\nwait 0.1\nkeydown LeftShift\nkey F10\n",
        "say good luck\n",
        "save mine.sav\nwait 1\nload mine.sav\n",
        // A repeat of one pass or more plays its body: its keyup and its save count.
        "keydown LeftControl\nkeydown LeftShift\nrepeat 2\nkeyup LeftShift\nend\nkey F10\n",
        "repeat 3\nsave a.sav\nwait 1\nend\nload a.sav\n",
    };
    for (const char* walk : taken) EXPECT_TRUE(Walk_Check(std::string("play\n") + walk, &error)) << walk << ": " << error;
}

// The keyboard reads a key's name in any case, so a chord is a chord however its keys are
// spelled: every case spelling of Control, Shift and the won key, and of a cheat word's letters
// typed under them, is refused; a modifier let go under another spelling is let go.
TEST(WalkthroughFile, APlayWalkRefusesEveryCaseSpellingOfADevelopersChordAndACheatWord) {
    auto spellings = [](const std::string& name) {
        std::vector<std::string> all;
        const size_t letters = name.size();
        for (unsigned mask = 0; mask < (1u << letters); ++mask) {
            std::string spelled = name;
            for (size_t i = 0; i < letters; ++i)
                spelled[i] = static_cast<char>((mask >> i & 1) ? std::toupper(static_cast<unsigned char>(name[i]))
                                                               : std::tolower(static_cast<unsigned char>(name[i])));
            if (std::find(all.begin(), all.end(), spelled) == all.end()) all.push_back(spelled);
        }
        return all;
    };
    std::string error;
    int checked = 0;
    for (const std::string& control : spellings("control"))
        for (const std::string& shift : spellings("shift"))
            for (const std::string& won : spellings("f10")) {
                const std::string walk = "keydown " + control + "\nkeydown " + shift + "\nkey " + won + "\n";
                EXPECT_FALSE(Walk_Check("play\n" + walk, &error)) << walk;
                EXPECT_EQ(error, "play walk refuses key " + won +
                                     " with Control and Shift held (a developer key or a typed cheat) at line 4")
                    << walk;
                ++checked;
            }
    EXPECT_EQ(checked, 128 * 32 * 2) << "not every spelling was tried";
    // The invulnerability word typed letter by letter under the chord, its first letter in either case.
    for (const std::string& control : spellings("leftcontrol"))
        for (const std::string& letter : spellings("t")) {
            const std::string walk = "keydown " + control + "\nkeydown SHIFT\nkey " + letter + "\nkey R\nkey A\n";
            EXPECT_FALSE(Walk_Check("play\n" + walk, &error)) << walk;
            EXPECT_EQ(error, "play walk refuses key " + letter +
                                 " with Control and Shift held (a developer key or a typed cheat) at line 4")
                << walk;
        }
    for (const std::string& f : spellings("f9")) {
        EXPECT_FALSE(Walk_Check("play\nkeydown leftSHIFT\nkey " + f + "\n", &error)) << f;
        EXPECT_EQ(error, "play walk refuses key " + f + " with Shift held (the debug text screen) at line 3");
    }
    // Let go under another spelling: the same key, so no chord.
    EXPECT_TRUE(Walk_Check("play\nkeydown LEFTCONTROL\nkeydown leftshift\nkeyup LeftShift\nkey f10\n", &error)) << error;
}

TEST(WalkthroughFile, ABadLineIsRefusedWithItsNumber) {
    struct Case {
        const char* text;
        const char* error;  // the start of the problem
    };
    // One character more than a chat message carries.
    const std::string tooLong = "say " + std::string(242, 'x') + "\n";
    const std::string tooLongTold = "tell p1 " + std::string(242, 'x') + "\n";
    const Case cases[] = {
        {"wait\n", "line 1: expected \"wait S\""},
        {"wait 1\nwait -1\n", "line 2: not a number of seconds"},
        {"wait nan\n", "line 1: not a number of seconds"},
        {"wait 1e300\n", "line 1: not a number of seconds"},
        {"step 0\n", "line 1: a frame step is 1 to 200 ms"},
        {"step 201\n", "line 1: a frame step is 1 to 200 ms"},
        {"step 33.5\n", "line 1: a frame step is 1 to 200 ms"},
        {"skip\n", "line 1: expected \"skip S\""},
        {"until\n", "line 1: expected \"until COND [max S]\""},
        {"until time 5 max\n", "line 1: expected \"until time T [max S]\""},
        {"until time 5 max x\n", "line 1: not a number of seconds"},
        {"until sunrise\n", "line 1: no such condition: sunrise"},
        {"until camera sideways\n", "line 1: the camera is on or off"},
        {"until hull 0.5\n", "line 1: expected \"until hull below F [max S]\""},
        {"until hull above 0.5\n", "line 1: expected \"until hull below F [max S]\""},
        {"until not ammo below\n", "line 1: expected \"until not ammo below F [max S]\""},
        {"until hull below 1.5\n", "line 1: not a fraction of a full gauge (0 to 1)"},
        {"until ammo below -0.1\n", "line 1: not a fraction of a full gauge (0 to 1)"},
        {"until near user\n", "line 1: expected \"until near A B D [max S]\""},
        {"until near user tank1 -5\n", "line 1: not a distance"},
        {"until dead path:a\n", "line 1: a path is no object"},
        {"until not\n", "line 1: expected \"until not COND [max S]\""},
        {"until not max 5\n", "line 1: expected \"until not COND [max S]\""},
        {"until not sunrise\n", "line 1: no such condition: sunrise"},
        {"until not near user\n", "line 1: expected \"until not near A B D [max S]\""},
        {"until not ammo below x\n", "line 1: not a fraction of a full gauge (0 to 1): x"},
        {"repeat until not\nend\n", "line 1: expected \"repeat until not COND [max S]\""},
        // Each side of an "or" is a whole condition, and the message names the words before it.
        {"until time 5 or\n", "line 1: expected \"until time 5 or COND [max S]\""},
        {"until time 5 or max 5\n", "line 1: expected \"until time 5 or COND [max S]\""},
        {"until or time 5\n", "line 1: expected \"until COND [max S]\""},
        {"until time 5 or or ended\n", "line 1: expected \"until time 5 or COND [max S]\""},
        {"until time 5 or sunrise\n", "line 1: no such condition: sunrise"},
        {"until ended or not near user\n", "line 1: expected \"until ended or not near A B D [max S]\""},
        {"fight tank1 until time 5 or ammo below 2 max 9\n", "line 1: not a fraction of a full gauge (0 to 1): 2"},
        {"repeat until ended or time x\nend\n", "line 1: not a number of seconds: x"},
        {"key NoSuchKey\n", "line 1: no keyboard channel is called NoSuchKey"},
        {"move user\n", "line 1: expected \"move A B\""},
        {"move path:a user\n", "line 1: a path is no object"},
        {"move user path:a:x\n", "line 1: a path point's index is a whole number from 0"},
        {"kill new:\n", "line 1: a name is missing"},
        {"kill all::2\n", "line 1: a name is missing"},
        {"kill all:abstor:8\n", "line 1: a team is 0 to 7"},
        {"kill new:avtank:x\n", "line 1: a team is 0 to 7"},
        {"order tank1 dance user\n", "line 1: an order is goto, attack, follow or stop"},
        {"order tank1 attack path:a\n", "line 1: a path is no object"},
        {"order tank1 goto path:a:2\n", "line 1: a goto runs a whole path"},
        {"order tank1 goto at:1,2\n", "line 1: a unit goes to a path or an object, not a place"},
        {"kill at:1,2\n", "line 1: a place is no object"},
        {"move user at:1\n", "line 1: a place is at:X,Z"},
        {"move user at:1,z\n", "line 1: a place is at:X,Z"},
        {"move user at:,2\n", "line 1: a place is at:X,Z"},
        {"move user at:1,2,3\n", "line 1: a place is at:X,Z"},
        {"move user at:1e7,0\n", "line 1: a place is at:X,Z"},
        {"build avtank 8 user\n", "line 1: a team is 0 to 7"},
        {"scrap 1 -3\n", "line 1: scrap is a whole number from 0"},
        {"save ../escape.sav\n", "line 1: a saved game is a plain file name"},
        {"load\n", "line 1: expected \"load FILE\""},
        {"jump 3\n", "line 1: no such step: jump"},
        {"limit time 5\n", "line 1: expected \"limit kills N\""},
        {"limit kills -1\n", "line 1: a kill limit is 0 to 99999"},
        {"limit kills 2.5\n", "line 1: a kill limit is 0 to 99999"},
        {"crash now\n", "line 1: expected \"crash\""},
        {"until net over now\n", "line 1: expected \"until net state N [max S]\", \"until net players N [max S]\", "
                                 "\"until net over [max S]\", \"until net synced [max S]\", "
                                 "\"until net checkpoint [max S]\" or \"until net gone NAME [max S]\""},
        {"until net synced now\n", "line 1: expected \"until net state N"},
        {"until net checkpoint 5\n", "line 1: expected \"until net state N"},
        {"until net gone\n", "line 1: expected \"until net state N"},
        {"until net gone p1 p2\n", "line 1: expected \"until net state N"},
        {"say\n", "line 1: expected \"say TEXT\""},
        {"tell p1\n", "line 1: expected \"tell NAME TEXT\""},
        {"tell p1 # nothing to tell\n", "line 1: expected \"tell NAME TEXT\""},
        {"drive\n", "line 1: expected \"drive B [D] [max S]\""},
        {"drive user 10 20\n", "line 1: expected \"drive B [D] [max S]\""},
        {"steer user 10 20\n", "line 1: expected \"steer B [D] [max S]\""},
        {"drive user -5\n", "line 1: not a distance"},
        {"drive user 5 max -1\n", "line 1: not a number of seconds"},
        {"drive path:a:x\n", "line 1: a path point's index is a whole number from 0"},
        {"aim tank1 5\n", "line 1: expected \"aim B [max S]\""},
        {"click\n", "line 1: expected \"click B\""},
        {"rclick at:1\n", "line 1: a place is at:X,Z"},
        {"play now\n", "line 1: expected \"play\""},
        {"say # nothing to say\n", "line 1: expected \"say TEXT\""},
        {tooLong.c_str(), "line 1: a chat line is at most 241 characters"},
        {tooLongTold.c_str(), "line 1: a chat line is at most 241 characters"},
        {"end\n", "line 1: an end with no repeat before it"},
        {"wait 1\nrepeat 2\n  repeat 3\n    wait 1\n  end\n", "line 2: a repeat with no end"},
        {"repeat 2\nend\nend\n", "line 3: an end with no repeat before it"},
        {"repeat -1\nend\n", "line 1: a repeat is 0 to 100000 passes"},
        {"repeat 100001\nend\n", "line 1: a repeat is 0 to 100000 passes"},
        {"repeat\nend\n", "line 1: expected \"repeat N | repeat until COND [max S]\""},
        {"repeat until sunrise\nend\n", "line 1: no such condition: sunrise"},
        {"repeat until\nend\n", "line 1: expected \"repeat until COND [max S]\""},
        {"fight tank1\n", "line 1: expected \"fight A until COND [max S]\""},
        {"fight tank1 while dead tank1\n", "line 1: expected \"fight A until COND [max S]\""},
        {"fight at:1,2 until dead tank1\n", "line 1: a place is no object"},
        {"fight tank1 until time 5 max x\n", "line 1: not a number of seconds"},
        {"fight tank1 until time\n", "line 1: expected \"fight A until time T [max S]\""},
        {"leave now\n", "line 1: expected \"leave [hold S] [room N]\""},
        {"leave hold\n", "line 1: expected \"leave [hold S] [room N]\""},
        {"leave hold -1\n", "line 1: a hold is 0 to 600 seconds"},
        {"leave hold 601\n", "line 1: a hold is 0 to 600 seconds"},
        {"leave room 0\n", "line 1: a room holds 1 to 64 players"},
        {"leave room 2 stay 3\n", "line 1: expected \"leave [hold S] [room N]\""},
        // The way back ends the walk in the lobby: a step after it would never play.
        {"leave\nwait 1\n", "line 2: a step after leave, which ends the walk in the lobby"},
        {"repeat 2\n  leave\nend\n", "line 3: a step after leave, which ends the walk in the lobby"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Walk_Check(c.text, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
    }
}

}  // namespace
