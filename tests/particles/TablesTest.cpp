// The four particle tables: what good lines make and which bad lines are
// skipped with a log line naming the file and the line.
#include <fstream>

#include "particles/ParticlesFixture.h"
#include "support/BuildPaths.h"

TEST_F(ParticlesTest, GoodLinesOfEveryTable) {
  ParticleTables tables;
  // A spot of the same name as a particle type wins: spots are read second.
  tables.spots += "other o2.tga blend.fx 2 2 7 1 3\n";
  ASSERT_TRUE(StartManager(tables)) << m_log.Text();
  EXPECT_FALSE(m_log.Contains("skipped")) << m_log.Text();
  EXPECT_EQ(m_manager->GetTypeCount(), 5u);

  CPParticleType& atlas = Type("atlas");
  EXPECT_TRUE(atlas.HasAtlas());
  EXPECT_EQ(atlas.GetCells(), 8);
  EXPECT_FLOAT_EQ(atlas.GetCellWidth(), 0.25f);
  EXPECT_FLOAT_EQ(atlas.GetCellHeight(), 0.5f);
  // Cell j = row * columns + column starts at (column / columns, row / rows).
  EXPECT_FLOAT_EQ(atlas.GetCellU()[5], 0.25f);
  EXPECT_FLOAT_EQ(atlas.GetCellV()[5], 0.5f);
  EXPECT_FALSE(Type("plain").HasAtlas());

  const CPParticleType& keyed = Type("keyed");
  ASSERT_TRUE(keyed.HasKeyframes());
  ASSERT_EQ(keyed.GetKeyframes().size(), 3u);
  EXPECT_FLOAT_EQ(keyed.GetKeyframes()[1].alpha, 0.5f);
  EXPECT_FLOAT_EQ(keyed.GetKeyframes()[2].size, 3.0f);

  CPParticleType& replaced = Type("other");
  EXPECT_NE(dynamic_cast<CPSpotType*>(&replaced), nullptr);
  EXPECT_EQ(replaced.GetSixthField(), 7);
  EXPECT_TRUE(replaced.GetSeventhField());

  const CPEmitterDesc* side = m_manager->FindEmitter("side");
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(side->typeName, "other");
  EXPECT_FLOAT_EQ(side->lifetime, 1);
  EXPECT_FLOAT_EQ(side->speed, 2);
  EXPECT_TRUE(side->fade);
  EXPECT_EQ(m_manager->GetFlameCount(), 2u);
}

TEST_F(ParticlesTest, MissingTableFailsTheStartAndKeepsWhatCameBefore) {
  TempDir::WriteFile("data/particles.dat", ParticleTables().particles);
  m_manager = std::make_unique<CPParticlesManager>();
  EXPECT_FALSE(m_manager->Start());
  EXPECT_TRUE(m_log.Contains("cannot read Data\\spots.dat")) << m_log.Text();
  EXPECT_EQ(m_manager->GetTypeCount(), 4u);
  // Nothing would advance or end a particle of a manager that did not start.
  Spawn("plain");
  EXPECT_EQ(m_manager->GetParticleCount(), 0u);
}

namespace {

struct BadLine {
  const char* table;  // "particles", "spots", "particlesystems" or "flames"
  const char* line;
  const char* why;
};

void PrintTo(const BadLine& bad, std::ostream* out) {
  *out << bad.table << ": \"" << bad.line << "\"";
}

}  // namespace

class BadLineTest : public ParticlesTest, public ::testing::WithParamInterface<BadLine> {};

TEST_P(BadLineTest, IsSkippedWithFileAndLine) {
  const BadLine& bad = GetParam();
  ParticleTables tables;
  std::string* text = std::string(bad.table) == "particles"         ? &tables.particles
                      : std::string(bad.table) == "spots"           ? &tables.spots
                      : std::string(bad.table) == "particlesystems" ? &tables.emitters
                                                                    : &tables.flames;
  // A comment first, so the bad line is line 2 of the file; a good line after.
  const size_t typesBefore = 5, emittersBefore = 2, flamesBefore = 2;
  *text = "// comment\n" + std::string(bad.line) + "\n" + *text;
  ASSERT_TRUE(StartManager(tables));
  const std::string expected =
      std::string("Particles: Data\\") + bad.table + ".dat line 2 skipped: ";
  EXPECT_TRUE(m_log.Contains(expected)) << m_log.Text();
  EXPECT_TRUE(m_log.Contains(bad.why)) << m_log.Text();
  EXPECT_EQ(m_manager->GetTypeCount(), typesBefore);
  EXPECT_EQ(m_manager->GetEmitterCount(), emittersBefore);
  EXPECT_EQ(m_manager->GetFlameCount(), flamesBefore);
}

namespace {

std::string CaseName(const ::testing::TestParamInfo<BadLine>& info) {
  return std::string(info.param.table) + "_" + std::to_string(info.index);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Tables, BadLineTest,
    ::testing::Values(
        BadLine{"particles", "bad b.tga add.fx 1 1 0 0", "fewer than 8 fields"},
        BadLine{"particles", "bad b.tga add.fx x 1 0 0 2", "field 4 is not a whole number"},
        BadLine{"particles", "bad b.tga add.fx 1 1 0 0 2.5", "field 8 is not a whole number"},
        // Two blanks make an empty field and shift the rest.
        BadLine{"particles", "bad b.tga add.fx  1 1 0 0 2", "field 4 is not a whole number"},
        BadLine{"particles", "bad b.tga add.fx 0 4 0 0 2", "atlas columns and rows must be 1"},
        BadLine{"spots", "bad b.tga add.fx 4 0 0 0 2", "atlas columns and rows must be 1"},
        BadLine{"particles", "bad b.tga add.fx 1 1 0 0 -1", "unknown render kind -1"},
        BadLine{"spots", "bad b.tga add.fx 1 1 0 0 400", "unknown render kind 400"},
        BadLine{"particles", "bad b.tga add.fx 1 1 0 0 2 1:1:1:1", "keyframe \"1:1:1:1\""},
        BadLine{"particles", "bad b.tga add.fx 1 1 0 0 2 1:1:1:1:x", "keyframe"},
        BadLine{"particlesystems", "e plain 1 1 0 1 1 0 0 0 1 0 0 0 0 0", "fewer than 17"},
        BadLine{"particlesystems", "e plain 0 1 0 1 1 0 0 0 1 0 0 0 0 0 0", "lifetime must be"},
        BadLine{"particlesystems", "e plain -2 1 0 1 1 0 0 0 1 0 0 0 0 0 0", "lifetime must be"},
        BadLine{"particlesystems", "e plain 1 1 0 1 fast 0 0 0 1 0 0 0 0 0 0",
                "field 7 is not a number"},
        BadLine{"particlesystems", "e plain 1 1 0 1 1 0 0 0 1 0 0 0 0 0 nan",
                "field 17 is not a number"},
        BadLine{"flames", "up;0;5;1", "interval must be above 0"},
        BadLine{"flames", "up;-0.5;5;1", "interval must be above 0"},
        BadLine{"flames", "up;;5;1", "must be numbers"},
        BadLine{"flames", "up;0.1;5", "fewer than 4 fields"}),
    CaseName);

TEST_F(ParticlesTest, FlameWithUnknownEmittersEmitsNothing) {
  ASSERT_TRUE(StartManager());
  // The caller owns a clone.
  const std::unique_ptr<CPParticleSystem> flame(m_manager->GetFlame(1).Get());
  ASSERT_TRUE(flame);
  EXPECT_TRUE(flame->GetEmitters().empty());
  EXPECT_EQ(flame->GetNames(), std::vector<std::string>{"missing"});
  EXPECT_FLOAT_EQ(flame->GetInterval(), 0.2f);
  flame->Emit();
  EXPECT_EQ(m_manager->GetParticleCount(), 0u);
}

TEST_F(ParticlesTest, DemoTablesLoadWithoutASkippedLine) {
  ParticleTables demo;
  std::string* texts[] = {&demo.particles, &demo.spots, &demo.emitters, &demo.flames};
  const char* names[] = {"particles", "spots", "particlesystems", "flames"};
  for (int i = 0; i < 4; ++i) {
    std::ifstream in(std::string(SourceDataDir()) + "/" + names[i] + ".dat", std::ios::binary);
    ASSERT_TRUE(in) << names[i];
    texts[i]->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_TRUE(StartManager(demo)) << m_log.Text();
  EXPECT_FALSE(m_log.Contains("skipped")) << m_log.Text();
  EXPECT_EQ(m_manager->GetTypeCount(), 17u);
  // The sparks that debris of a ground explosion trails.
  EXPECT_EQ(Type("gib1").GetCells(), 1);
  EXPECT_EQ(Type("fire").GetCells(), 16);
  // The scorch mark and the oil patches an exploding barrel leaves.
  EXPECT_EQ(Type("scorch").GetCells(), 1);
  EXPECT_EQ(Type("oil").GetCells(), 1);
  // The blood a creature's hit throws.
  EXPECT_EQ(Type("blood").GetCells(), 1);
  // An alien's slime and a halo's shimmer.
  EXPECT_EQ(Type("slime").GetCells(), 1);
  EXPECT_EQ(Type("wall").GetCells(), 1);
  // The weapons' cartridge cases and flame-thrower flames.
  EXPECT_EQ(Type("gilze").GetCells(), 1);
  EXPECT_EQ(Type("firethrower").GetCells(), 16);
  // The vehicles' sparks, wreck smoke and wheel dust.
  for (const char* type : {"iskra3", "iskra3blue", "smoke3car", "pil2", "pil4"}) {
    EXPECT_EQ(Type(type).GetCells(), 1) << type;
  }
  EXPECT_NE(m_manager->FindEmitter("chimney_smoke"), nullptr);
  EXPECT_NE(m_manager->FindEmitter("fountain_spark"), nullptr);
  EXPECT_EQ(m_manager->GetFlameCount(), 2u);
}

// A table saved as UTF-16 is refused by its own name, whichever it is.
TEST_F(ParticlesTest, AUtf16TableIsNamedInTheLog) {
  const std::string utf16("\xFF\xFEp\0 \0", 6);
  for (const char* table : {"particles", "spots", "particlesystems", "flames"}) {
    ParticleTables tables;
    (std::string(table) == "particles" ? tables.particles
     : std::string(table) == "spots"   ? tables.spots
     : std::string(table) == "flames"  ? tables.flames
                                       : tables.emitters) = utf16;
    m_log.Clear();
    StartManager(tables);
    EXPECT_TRUE(m_log.Contains("Data\\" + std::string(table) +
                               ".dat is UTF-16 text, which the game does not read"))
        << m_log.Text();
  }
}
