// Reading "Data\weapons.dat": how lines are cut into name, kind word and
// parameters, which kinds the factory builds, every field of the tracer's
// line checked, and prototypes that launch themselves, or may cause too many
// shots, refused.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ShotScene.h"
#include "weapons/PShotKinds.h"
#include "weapons/PTrasserShot.h"
#include "weapons/PWeaponsFile.h"

namespace {

// A tracer line with the given impact shot and parameter text after the side.
std::string TracerText(const std::string& name, const std::string& impact = "none",
                       const std::string& speed = "100") {
  // The side word is parameter 1, so speed is parameter 2, damage 3, the impact name 8 and the
  // launch sound 10, which is the numbering the refusal messages below use; "none" as the impact
  // launches nothing on a hit.
  return name + " trasser player;" + speed + ";5;0.1;tracer.tga;add.fx;25;" + impact + ";10;none\n";
}

// Each text is a single line without a newline, so it must come back as exactly one line numbered
// 1.
TEST(WeaponsFileTest, LinesAreCutIntoNameKindAndParameters) {
  struct Case {
    const char* text;
    std::string name;
    std::string kind;
    std::vector<std::string> params;
  };
  // The first blank ends the name and the second ends the kind word; the rest is cut at each ";".
  // A line with no text after its kind word gives an empty list, not one empty parameter, and
  // blanks around the whole line are dropped.
  const Case cases[] = {
      {"trasser11 trasser player;150;4", "trasser11", "trasser", {"player", "150", "4"}},
      // Every field after the kind is joined without a separator: a blank
      // after ";" is dropped, a blank inside a parameter joins its halves.
      {"a trasser p1; p2", "a", "trasser", {"p1", "p2"}},
      {"a trasser 1 2;3", "a", "trasser", {"12", "3"}},
      // Quotes keep a blank inside a parameter.
      {"a trasser \"x y\";b", "a", "trasser", {"x y", "b"}},
      {"  b sparks none  ", "b", "sparks", {"none"}},
      {"c simple", "c", "simple", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    // The file name is passed only so that log lines can name it; the text is read from the
    // pointer and size, so no terminating zero is needed.
    const std::vector<CPWeaponsLine> lines = ReadWeaponsLines(text.data(), text.size(), "w");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].name, c.name);
    EXPECT_EQ(lines[0].kind, c.kind);
    EXPECT_EQ(lines[0].params, c.params);
    EXPECT_EQ(lines[0].lineNumber, 1);
  }
}

TEST(WeaponsFileTest, CommentsBlanksAndLinesWithoutAKindAreLeftOut) {
  LogCapture log;
  const std::string text =
      "// a comment\n"
      "\n"
      "/* a block\n"
      "still the block */\n"
      "a trasser x\n"
      "lonely\n"
      "b  trasser x\n"
      "c\ttrasser x\n"
      "d sparks y\r\n";
  const std::vector<CPWeaponsLine> lines = ReadWeaponsLines(text.data(), text.size(), "w.dat");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].name, "a");
  EXPECT_EQ(lines[0].lineNumber, 5);
  // A tab separates nothing: the name holds it and "x" is the kind word.
  EXPECT_EQ(lines[1].kind, "x");
  EXPECT_EQ(lines[1].lineNumber, 8);
  EXPECT_EQ(lines[2].name, "d");
  // The "\r" before the newline is removed, so the last parameter is "y" and not "y\r".
  EXPECT_EQ(lines[2].params, std::vector<std::string>{"y"});
  // No kind word alone, and two blanks in a row (an empty kind word).
  EXPECT_TRUE(log.Contains("w.dat line 6 skipped: no prototype name and kind word"));
  EXPECT_TRUE(log.Contains("w.dat line 7 skipped: no prototype name and kind word"));
}

// Every kind word the factory knows, with the kind-name answer of the kinds
// that give one (the splashes and the gauss beam "simple", the debris "gib").
TEST(WeaponsFileTest, TheFactoryBuildsEveryKindItKnows) {
  struct Case {
    const char* word;
    const char* kindName;
  };
  const Case cases[] = {
      {"simple", ""}, {"s_explosion", ""}, {"s_explosion1", ""}, {"g_explosion", ""},
      {"rocket", ""}, {"s_rocket", ""},    {"trasser", ""},      {"gauss", "simple"},
      {"gib", "gib"}, {"gib1", "gib"},     {"plazma", ""},       {"s_plazma", ""},
      {"sparks", ""}, {"blood", "simple"}, {"oil", "simple"},    {"alien", "simple"},
      {"mine", ""},   {"emp", ""},         {"bonus", ""},        {"super", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // The lookup table gives, for each word, a factory that takes the prototype's name and returns
    // a new shot, which the unique_ptr below deletes.
    const CPShotKind* kind = FindShotKind(c.word);
    ASSERT_NE(kind, nullptr);
    ASSERT_NE(kind->make, nullptr);
    const std::unique_ptr<CPShot> shot(kind->make("p"));
    // Most kinds answer an empty kind name; the gauss beam and the three splashes answer "simple",
    // and both debris kinds answer "gib".
    EXPECT_STREQ(shot->GetKindName(), c.kindName);
  }
  // Compared exactly.
  EXPECT_EQ(FindShotKind("Trasser"), nullptr);
  // An empty word matches no kind either.
  EXPECT_EQ(FindShotKind(""), nullptr);
}

TEST(WeaponsFileTest, UnknownKindsAreSkippedAndTheirNamesLaunchNothing) {
  ShotScene scene;
  scene.Load(TracerText("t") + "zap laser 1;2\n");
  EXPECT_TRUE(
      scene.log.Contains("Data\\weapons.dat line 2 skipped: \"zap\": unknown kind word \"laser\""))
      << scene.log.Text();
  ASSERT_NE(scene.weapons.FindPool("t"), nullptr);
  EXPECT_EQ(scene.weapons.FindPool("zap"), nullptr);

  // A name with no pool adds nothing to the live list. The known name right after it adds exactly
  // one shot, so the empty list is not caused by the launch arguments.
  scene.weapons.CreateShot("zap", {}, {1, 0, 0}, -1, {}, 0);
  EXPECT_TRUE(scene.weapons.GetLiveShots().empty());
  scene.weapons.CreateShot("t", {}, {1, 0, 0}, -1, {}, 0);
  EXPECT_EQ(scene.weapons.GetLiveShots().size(), 1u);
}

TEST(WeaponsFileTest, EveryFieldOfATracerLineIsChecked) {
  struct Case {
    std::string params;
    const char* reason;
  };
  // Each reason gives the 1-based position and the role of the field. "1e999" is past a float's
  // range and "nan" is no usable number. The material order must be a whole number that fits,
  // which rules out "1.5" and "99999999999". Nine parameters, or none at all, are refused by count
  // before any field is read.
  const Case cases[] = {
      {"player;fast;5;0.1;t.tga;a.fx;25;imp;10;none", "parameter 2 (speed) \"fast\" is no number"},
      {"player;1e999;5;0.1;t.tga;a.fx;25;imp;10;none", "parameter 2 (speed) \"1e999\""},
      {"player;nan;5;0.1;t.tga;a.fx;25;imp;10;none", "parameter 2 (speed) \"nan\""},
      {"player;100;;0.1;t.tga;a.fx;25;imp;10;none", "parameter 3 (damage) \"\""},
      {"player;100;5;0.1;;a.fx;25;imp;10;none", "parameter 5 (texture) is empty"},
      {"player;100;5;0.1;t.tga;a.fx;1.5;imp;10;none",
       "parameter 7 (material order number) \"1.5\""},
      {"player;100;5;0.1;t.tga;a.fx;99999999999;imp;10;none",
       "parameter 7 (material order number) \"99999999999\""},
      {"player;100;5;0.1;t.tga;a.fx;25;;10;none", "parameter 8 (impact shot) is empty"},
      {"player;100;5;0.1;t.tga;a.fx;25;imp;x;none", "parameter 9 (impulse factor) \"x\""},
      {"player;100;5;0.1;t.tga;a.fx;25;imp;10", "9 parameters where the kind reads 10"},
      {"player;100;5;0.1;t.tga;a.fx;25;imp;10;,2d", "the launch sound (last parameter) is empty"},
      {"", "0 parameters where the kind reads 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    ShotScene scene;
    // The bad line between two good ones.
    scene.Load(TracerText("before") + "bad trasser " + c.params + "\n" + TracerText("after"));
    EXPECT_TRUE(
        scene.log.Contains("Data\\weapons.dat line 2 skipped: \"bad\": " + std::string(c.reason)))
        << scene.log.Text();
    EXPECT_EQ(scene.weapons.FindPool("bad"), nullptr);
    EXPECT_NE(scene.weapons.FindPool("before"), nullptr);
    EXPECT_NE(scene.weapons.FindPool("after"), nullptr);
  }
}

TEST(WeaponsFileTest, NumbersATracerCannotUseAreTakenAsTheNearestItCanWithALogLine) {
  struct Case {
    std::string params;
    float speed, damage;
    const char* note;
  };
  // Speed is clamped to the range 0.001 to 100000 and damage to at least -1e6. The note shows the
  // clamped value in short float form, so -3e7 is printed as "-1e+06".
  const Case cases[] = {
      // A streak that never moves on would never end.
      {"player;0;5;0.1;t.tga;a.fx;25;imp;10;none", 0.001f, 5,
       "parameter 2 (speed) \"0\" taken as 0.001 (the kind uses 0.001 to 100000)"},
      {"player;-5;5;0.1;t.tga;a.fx;25;imp;10;none", 0.001f, 5,
       "parameter 2 (speed) \"-5\" taken as 0.001"},
      {"player;1e9;5;0.1;t.tga;a.fx;25;imp;10;none", 100000, 5,
       "parameter 2 (speed) \"1e9\" taken as 100000"},
      // Beyond the world's range.
      {"player;100;-3e7;0.1;t.tga;a.fx;25;imp;10;none", 100, -1e6f,
       "parameter 3 (damage) \"-3e7\" taken as -1e+06"},
      // What the game can use stands as written, without a note.
      {"player;100;-5;-1;t.tga;a.fx;25;imp;10;none", 100, -5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    ShotScene scene;
    scene.Load("t trasser " + c.params + "\n");
    const auto* pool = scene.weapons.FindPool("t");
    ASSERT_NE(pool, nullptr) << scene.log.Text();
    const auto* tracer = dynamic_cast<const CPTrasserShot*>(pool->front().Get());
    ASSERT_NE(tracer, nullptr);
    EXPECT_FLOAT_EQ(tracer->GetSpeed(), c.speed);
    EXPECT_FLOAT_EQ(tracer->GetDamage(), c.damage);
    // A note is expected only when a value was changed. A line taken as written leaves the log
    // empty.
    if (c.note) {
      EXPECT_TRUE(scene.log.Contains(std::string("Data\\weapons.dat line 1: \"t\": ") + c.note))
          << scene.log.Text();
    } else {
      EXPECT_TRUE(scene.log.Text().empty()) << scene.log.Text();
    }
  }
}

TEST(WeaponsFileTest, AGoodTracerLineGivesItsParameters) {
  ShotScene scene;
  // Negative numbers that the kind accepts pass without a note, such as a material order of -3
  // here.
  scene.Load("t trasser enemy;80;7.5;0.25;t.tga;a.fx;-3;hit;12;none\n");
  const auto* pool = scene.weapons.FindPool("t");
  ASSERT_NE(pool, nullptr);
  const auto* tracer = dynamic_cast<const CPTrasserShot*>(pool->front().Get());
  ASSERT_NE(tracer, nullptr);
  // The side "enemy" makes this a shot that is not the player's.
  EXPECT_FALSE(tracer->IsPlayerShot());
  EXPECT_FLOAT_EQ(tracer->GetSpeed(), 80);
  EXPECT_FLOAT_EQ(tracer->GetDamage(), 7.5f);
  EXPECT_EQ(tracer->GetImpactName(), "hit");
  EXPECT_EQ(tracer->GetSoundFile(), "none");
  // The sound file keeps the word "none", but no launch sound object is made for it.
  EXPECT_EQ(tracer->GetLaunchSound(), nullptr);
  EXPECT_EQ(tracer->GetName(), "CPShot");
  // The object name is the shot base's own; the prototype name is the name the line gave.
  EXPECT_EQ(tracer->GetPrototypeName(), "t");
  EXPECT_TRUE(scene.log.Text().empty()) << scene.log.Text();
}

TEST(WeaponsFileTest, PrototypesThatLaunchThemselvesAreRefused) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> refused;
    std::vector<std::string> kept;
  };
  // A ring is closed through impact names. Only the names inside the ring are refused. A name that
  // leads into the ring ("c") or a chain that ends at an undefined name is kept. A ring closed by
  // any one line of a name refuses the whole name.
  const Case cases[] = {
      {"itself", TracerText("a", "a"), {"a"}, {}},
      {"a pair", TracerText("a", "b") + TracerText("b", "a"), {"a", "b"}, {}},
      {"a ring of three",
       TracerText("a", "b") + TracerText("b", "c") + TracerText("c", "a"),
       {"a", "b", "c"},
       {}},
      {"a chain into a ring",
       TracerText("c", "a") + TracerText("a", "b") + TracerText("b", "a"),
       {"a", "b"},
       {"c"}},
      {"a chain to an undefined name", TracerText("a", "b") + TracerText("b", "c"), {}, {"a", "b"}},
      {"a second line of a name closing a ring",
       TracerText("a", "b") + TracerText("b") + TracerText("b", "a"),
       {"a", "b"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShotScene scene;
    scene.Load(c.text);
    for (const std::string& name : c.refused) {
      EXPECT_EQ(scene.weapons.FindPool(name), nullptr) << name;
      EXPECT_TRUE(scene.log.Contains("\"" + name + "\" refused: it launches itself"))
          << scene.log.Text();
    }
    for (const std::string& name : c.kept) {
      EXPECT_NE(scene.weapons.FindPool(name), nullptr) << name;
      EXPECT_FALSE(scene.log.Contains("\"" + name + "\" refused")) << name;
    }
  }
}

TEST(WeaponsFileTest, ALongChainOfImpactsIsCheckedWithoutDeepRecursion) {
  ShotScene scene;
  std::string text;
  // The chain t0 to t100000 is 100001 prototypes long, all in one ring once the last line points
  // back to t0.
  constexpr int kCount = 100000;
  for (int i = 0; i < kCount; ++i) {
    text += TracerText("t" + std::to_string(i), "t" + std::to_string(i + 1));
  }
  text += TracerText("t" + std::to_string(kCount), "t0");
  scene.Load(text);
  EXPECT_EQ(scene.weapons.FindPool("t0"), nullptr);
  EXPECT_EQ(scene.weapons.FindPool("t" + std::to_string(kCount)), nullptr);
  // Eight of the 100001 ring members are named, so 100001 - 8 = 99993 are only counted.
  EXPECT_TRUE(scene.log.Contains("and 99993 more prototypes of that ring refused"));
}

// An explosion line throwing the secondary shots, each as often as listed.
std::string Explosion(const std::string& name, const std::string& secondary, int times) {
  std::string names;
  for (int i = 0; i < times; ++i) {
    names += (i == 0 ? "" : ",") + secondary;
  }
  // With times 3, the secondary parameter reads "leaf,leaf,leaf", and each listed name counts once
  // per launch.
  return name + " s_explosion1 fire.tga;" + names +
         ";-;1;1;1;1;1;10;1;0;0;0;1,1,1;spark;0;smoke;0;;none\n";
}

TEST(WeaponsFileTest, PrototypesOneLaunchOfWhichMayCauseTooManyShotsAreRefused) {
  std::string chain;
  for (int i = 0; i < 300; ++i) {
    chain +=
        TracerText("t" + std::to_string(i), i + 1 < 300 ? "t" + std::to_string(i + 1) : "none");
  }
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> refused;
    std::vector<std::string> kept;
    std::string logged;
  };
  // The count includes the launched shot itself and uses the widest line of a name. "wide" gives 1
  // + 256 = 257 and "narrow" gives 1 + 255 = 256, which is allowed. "top" gives 1 + 16 × (1 + 15)
  // = 257. The second "mid" line gives 1 + 300 = 301, so "gun" gives 302. In the chain, t_i causes
  // 300 − i shots, so t43 gives 257 and t44 gives 256.
  const Case cases[] = {
      {"a name listed as often as it is thrown",
       TracerText("leaf") + Explosion("wide", "leaf", 256) + Explosion("narrow", "leaf", 255),
       {"wide"},
       {"narrow", "leaf"},
       "line 2: \"wide\" refused: one launch of it may cause 257 shots, more than 256"},
      {"shots thrown by thrown shots",
       TracerText("leaf") + Explosion("mid", "leaf", 15) + Explosion("top", "mid", 16),
       {"top"},
       {"mid", "leaf"},
       "\"top\" refused: one launch of it may cause 257 shots"},
      {"the widest line of a name, and what launches it",
       TracerText("leaf") + Explosion("mid", "leaf", 1) + Explosion("mid", "leaf", 300) +
           TracerText("gun", "mid"),
       {"mid", "gun"},
       {"leaf"},
       "\"gun\" refused: one launch of it may cause 302 shots"},
      {"a chain of impacts, each launched after the last",
       chain,
       {"t0", "t43"},
       {"t44", "t299"},
       "\"t0\" refused: one launch of it may cause 300 shots, more than 256\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShotScene scene;
    scene.Load(c.text);
    // The trailing "\n" in the chain case checks that the message ends right after "more than
    // 256".
    EXPECT_TRUE(scene.log.Contains(c.logged)) << scene.log.Text();
    for (const std::string& name : c.refused) {
      EXPECT_EQ(scene.weapons.FindPool(name), nullptr) << name;
    }
    for (const std::string& name : c.kept) {
      EXPECT_NE(scene.weapons.FindPool(name), nullptr) << name;
      EXPECT_FALSE(scene.log.Contains("\"" + name + "\" refused")) << name;
    }
  }
}

TEST(WeaponsFileTest, ManyPrototypesRefusedForTheirShotsAreNamedAFewAndCounted) {
  ShotScene scene;
  std::string text = TracerText("leaf");
  for (int i = 0; i < 20; ++i) {
    text += Explosion("wide" + std::to_string(i), "leaf", 300);
  }
  scene.Load(text);
  // The first eight in the file's order.
  for (int i = 0; i < 20; ++i) {
    // Twenty prototypes each cause 1 + 300 = 301 shots. The first eight in file order are named
    // and 20 − 8 = 12 are counted.
    EXPECT_EQ(scene.log.Contains("\"wide" + std::to_string(i) + "\" refused"), i < 8) << i;
  }
  EXPECT_TRUE(scene.log.Contains("and 12 more prototypes refused for the shots they may cause"))
      << scene.log.Text();
}

TEST(WeaponsFileTest, AMissingFileLeavesTheTaskOutAndLaunchesNothing) {
  ShotScene scene;
  // Start fails when the file cannot be read, and no pools exist afterwards for CreateShot to use.
  EXPECT_FALSE(scene.weapons.Start());
  EXPECT_TRUE(scene.log.Contains("Data\\weapons.dat cannot be read"));
  scene.weapons.CreateShot("trasser11", {}, {1, 0, 0}, -1, {}, 0);
  EXPECT_TRUE(scene.weapons.GetLiveShots().empty());
}

TEST(WeaponsFileTest, StartReadsTheFileOnce) {
  ShotScene scene;
  TempDir::WriteFile("Data/weapons.dat", TracerText("t"));
  ASSERT_TRUE(scene.weapons.Start());
  // A second Start while already started returns false without reading the file again.
  EXPECT_FALSE(scene.weapons.Start());
  scene.weapons.Stop();
  EXPECT_TRUE(scene.weapons.Start());
  ASSERT_NE(scene.weapons.FindPool("t"), nullptr);
  // Stop clears the pools, so reading again leaves only the one prototype and no duplicate from
  // the first Start.
  EXPECT_EQ(scene.weapons.FindPool("t")->size(), 1u);
}

}  // namespace

// A weapons file saved as UTF-16 is refused by its name.
TEST(WeaponsFileTest, AUtf16FileIsNamedInTheLog) {
  LogCapture log;
  // The length 8 is passed so that the embedded zero bytes stay in the string; a std::string built
  // from the literal alone would stop at the first zero.
  const std::string utf16("\xFF\xFEg\0u\0n\0", 8);
  // Nothing is read from such a file, and the log names the file passed in.
  EXPECT_TRUE(ReadWeaponsLines(utf16.data(), utf16.size(), "Data\\weapons.dat").empty());
  EXPECT_TRUE(log.Contains("Data\\weapons.dat is UTF-16 text, which the game does not read"))
      << log.Text();
}
