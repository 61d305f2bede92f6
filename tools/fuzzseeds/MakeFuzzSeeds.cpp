// Writes seed inputs for the fuzz targets that read binary formats, each made
// by the project's own writer, into <folder>/<target>/ (fuzz/corpus/ in the
// source tree): image_dds, image_tga, level_file, level_paths, mesh_animated,
// music_stream, pack_archive, pack_index, part_animation, wave_file,
// wave_sound, the best-result tables of player_files and save_file.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bytewriter/ByteWriter.h"
#include "levelgen/LevelWriter.h"
#include "meshgen/MeshWriter.h"
#include "pack/PackWriter.h"
#include "partanim/PartAnimWriter.h"
#include "platform/gfx/ImageWriter.h"
#include "sounds/WaveWriter.h"

namespace {

PImageLevel Pattern(uint32_t width, uint32_t height) {
  PImageLevel level;
  level.width = width;
  level.height = height;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      level.pixels.insert(level.pixels.end(),
                          {uint8_t(x * 50), uint8_t(y * 70), uint8_t(x < width / 2 ? 200 : x + y),
                           uint8_t(255 - 30 * y)});
    }
  }
  return level;
}

// Every face and level of a square image of `size` in `format`.
PImage Image(PPixelFormat format, uint32_t size, uint32_t faces, uint32_t levels) {
  PImage image;
  image.format = format;
  image.faceCount = faces;
  image.levelCount = levels;
  for (uint32_t face = 0; face < faces; ++face) {
    for (uint32_t level = 0, s = size; level<levels; ++level, s = s> 1 ? s / 2 : 1) {
      if (format == PPixelFormat::RGBA8) {
        image.levels.push_back(Pattern(s, s));
        continue;
      }
      PImageLevel l;
      l.width = l.height = s;
      l.pixels.resize(LevelByteSize(format, s, s));
      for (size_t i = 0; i < l.pixels.size(); ++i) {
        l.pixels[i] = uint8_t(i * 13 + face * 7 + level);
      }
      image.levels.push_back(std::move(l));
    }
  }
  return image;
}

// The DDS target takes an options byte, then the file after its magic number.
std::vector<uint8_t> DdsSeed(uint8_t options, const PImage& image) {
  const std::vector<uint8_t> file = EncodeDds(image);
  std::vector<uint8_t> seed = {options};
  seed.insert(seed.end(), file.begin() + 4, file.end());
  return seed;
}

std::vector<uint8_t> Samples(size_t count) {
  std::vector<uint8_t> samples(count);
  for (size_t i = 0; i < count; ++i) {
    samples[i] = uint8_t(128 + (i % 16) * 8);
  }
  return samples;
}

// A pack index of a small game tree, as mounting parses it (plain bytes).
std::vector<uint8_t> PackIndex(bool nested) {
  std::vector<uint8_t> index;
  if (!nested) {
    AppendIndexRecord(index, "game", -1, 0, 1);
    AppendIndexRecord(index, "config.cfg", 0, 12, 0);
    return index;
  }
  AppendIndexRecord(index, "game", -1, 0, 2);
  AppendIndexRecord(index, "Data", -1, 0, 2);
  AppendIndexRecord(index, "Scripts", -1, 0, 2);
  AppendIndexRecord(index, "list.dat", 0, 14, 0);
  AppendIndexRecord(index, "main.lua", 14, 26, 0);
  AppendIndexRecord(index, "strings.txt", 40, 100, 0);
  AppendIndexRecord(index, "Actions.cfg", 140, 24, 0);
  return index;
}

// A level with a light of each kind of record (two computer cars, by key
// and by slot, and two paths of three points) and a cable group.
std::vector<uint8_t> LevelSeed() {
  levelgen::LevelFile level;
  level.lightCount = 2;
  float x = 0;
  for (const char* name :
       {"player1", "enemy2", "enemy_bmw1", "enemy_2_3", "bonus3", "zla1,40", "fin,20", "chk2_arch",
        "src_a1", "path0_1", "path0_2", "path0_3", "path2_1", "path2_2", "pole1", "pole2"}) {
    levelgen::ObjectRecord record;
    record.name = name;
    record.position[0] = x;
    record.position[1] = x * 0.5f - 10;
    x += 15;
    level.objects.push_back(record);
  }
  level.cableGroups = {{"pole1", "pole2"}};
  return levelgen::WriteLevelFile(level);
}

// A small game tree packed as the game's archives are.
std::vector<uint8_t> PackArchive(bool tree) {
  const std::vector<uint8_t> text = {'x', ' ', '1', '\n'};
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {{"strings.txt", text}};
  if (tree) {
    files.push_back({"Scripts/list.dat", text});
    files.push_back({"Scripts/main.lua", {'x', '=', '1'}});
    files.push_back({"Sounds/beep.wav", BuildPcmWave(1, 11025, 8, Samples(16))});
    files.push_back({"empty.txt", {}});
  }
  std::vector<uint8_t> archive;
  std::string error;
  if (!BuildPackArchive(PackTreeFromFiles("Data", files), archive, error)) {
    std::fprintf(stderr, "make_fuzz_seeds: %s\n", error.c_str());
  }
  return archive;
}

// An animated mesh file: a body with an arm, frames made by a pulse and a
// wave; the second seed has a box shape, a body and a collision box.
std::vector<uint8_t> AnimatedMesh(bool shapes) {
  meshgen::Node body;
  body.name = "body";
  body.AddBox(0, 0, 0.5f, 1, 1, 1, 0xFFFFFFFF);
  body.pulse = 0.1f;
  meshgen::Node arm;
  arm.name = "arm";
  arm.AddCloth(0, 0, 1, 1, 0.5f, 2, 0xFFFFFFFF);
  arm.waveAmplitude = 0.2f;
  body.children.push_back(arm);
  if (shapes) {
    body.physics.a = body.physics.b = body.physics.c = 1;
    body.physics.mass = 3;
    body.boxShape = body.physics;
    body.shapes.push_back(body.physics);
  }
  meshgen::MeshFile file;
  file.animated = true;
  file.frameCount = shapes ? 3 : 5;
  file.frameTime = shapes ? 0 : 240;
  file.roots.push_back(body);
  return meshgen::WriteMeshFile(file);
}

// A part-animation file: a lid with four keys and a wheel with two.
std::vector<uint8_t> PartAnimations() {
  std::vector<partanim::NodeKeys> nodes(2);
  nodes[0].name = "lid";
  for (float degrees : {0.0f, 45.0f, 90.0f, 90.0f}) {
    nodes[0].keys.push_back(
        {0.25f, partanim::TurnAbout('x', degrees, PVector3(0, 1, 0), PVector3())});
  }
  nodes[1].name = "Wheel";
  nodes[1].keys = {{0.1f, PMatrix()}, {0.0f, MatrixRotationZ(1.0f)}};
  return partanim::WritePartAnimationFile(nodes);
}

// The player_files target reads the best-result tables after a selector byte
// of 2: six tables of seven records {table, name, minutes, seconds,
// hundredths}, unscrambled.
std::vector<uint8_t> ScoresSeed() {
  std::vector<uint8_t> bytes = {2};
  for (int32_t table = 0; table < 6; ++table) {
    for (int32_t i = 0; i < 7; ++i) {
      const std::string name = i == 0 ? "driver" : "";
      bytewriter::PutInt(bytes, table);
      bytewriter::PutString(bytes, name);
      bytewriter::PutInt(bytes, i == 0 ? 1 : 999);
      bytewriter::PutInt(bytes, i * 7);
      bytewriter::PutInt(bytes, i * 13);
    }
  }
  return bytes;
}

// A save file: profile and car names, the time of saving as eight 16-bit
// fields, races passed and fifteen medals {time, medal}.
std::vector<uint8_t> SaveSeed() {
  std::vector<uint8_t> bytes;
  bytewriter::PutString(bytes, "driver");
  bytewriter::PutString(bytes, "jeep");
  for (uint16_t field : {2026, 12, 2, 15, 4, 30, 12, 500}) {
    bytewriter::Put16(bytes, field);
  }
  bytewriter::PutInt(bytes, 3);
  for (int32_t level = 0; level < 15; ++level) {
    bytewriter::PutFloat(bytes, level < 2 ? 61.5f + float(level) : 0.0f);
    bytewriter::PutInt(bytes, level < 2 ? level : 4);
  }
  return bytes;
}

bool Write(const std::filesystem::path& folder, const std::string& target, const std::string& name,
           const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(folder / target);
  std::string error;
  if (!WriteBytesToFile(folder / target / name, bytes, error)) {
    std::fprintf(stderr, "make_fuzz_seeds: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <corpus folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  bool ok = true;
  ok &= Write(folder, "image_dds", "rgba8-mips", DdsSeed(1, Image(PPixelFormat::RGBA8, 8, 1, 4)));
  ok &= Write(folder, "image_dds", "dxt1", DdsSeed(0, Image(PPixelFormat::DXT1, 8, 1, 1)));
  ok &= Write(folder, "image_dds", "dxt3-to-dxt5", DdsSeed(4, Image(PPixelFormat::DXT3, 8, 1, 2)));
  ok &= Write(folder, "image_dds", "dxt5-cube", DdsSeed(3, Image(PPixelFormat::DXT5, 4, 6, 3)));
  ok &= Write(folder, "image_dds", "rgba8-cube", DdsSeed(2, Image(PPixelFormat::RGBA8, 2, 6, 1)));
  ok &= Write(folder, "image_tga", "top-down", EncodeTga(Pattern(7, 3), false, false));
  ok &= Write(folder, "image_tga", "bottom-up", EncodeTga(Pattern(4, 4), true, false));
  ok &= Write(folder, "image_tga", "run-length", EncodeTga(Pattern(9, 5), true, true));
  ok &= Write(folder, "mesh_animated", "pulse-and-wave", AnimatedMesh(false));
  ok &= Write(folder, "mesh_animated", "shapes", AnimatedMesh(true));
  ok &= Write(folder, "part_animation", "lid-and-wheel", PartAnimations());
  ok &= Write(folder, "pack_index", "one-file", PackIndex(false));
  ok &= Write(folder, "pack_index", "game-tree", PackIndex(true));
  // The chunk walk, and the whole read into sounds, take the same files.
  for (const char* target : {"wave_file", "wave_sound"}) {
    ok &= Write(folder, target, "mono-8", BuildPcmWave(1, 11025, 8, Samples(64)));
    ok &= Write(folder, target, "stereo-16", BuildPcmWave(2, 44100, 16, Samples(128)));
    ok &= Write(folder, target, "chunks",
                BuildWave({MakePcmFormatChunk(1, 22050, 16), WaveChunk{"LIST", Samples(7)},
                           MakeDataChunk(Samples(32))}));
    // The extensible format with the PCM sub-format GUID.
    ok &= Write(folder, target, "extensible",
                BuildWave({MakeFormatChunk(0xFFFE, 2, 22050, 16,
                                           {16, 0,    3, 0,    0, 0, 1,    0, 0,    0,    0,
                                            0,  0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}),
                           MakeDataChunk(Samples(64))}));
  }
  // Music: one channel, two, and four (of which the first two play).
  ok &= Write(folder, "music_stream", "mono-16", BuildPcmWave(1, 8000, 16, Samples(4000)));
  ok &= Write(folder, "music_stream", "stereo-8", BuildPcmWave(2, 11025, 8, Samples(9000)));
  ok &= Write(folder, "music_stream", "four-channels", BuildPcmWave(4, 8000, 16, Samples(8000)));
  ok &= Write(folder, "level_file", "every-kind", LevelSeed());
  ok &= Write(folder, "level_paths", "every-kind", LevelSeed());
  ok &= Write(folder, "pack_archive", "one-file", PackArchive(false));
  ok &= Write(folder, "pack_archive", "game-tree", PackArchive(true));
  ok &= Write(folder, "player_files", "scores", ScoresSeed());
  ok &= Write(folder, "save_file", "two-medals", SaveSeed());
  return ok ? 0 : 1;
}
