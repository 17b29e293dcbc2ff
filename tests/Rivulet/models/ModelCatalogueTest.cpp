/*
 * Pins the catalogue of model repositories, the file names they require and the Sortformer
 * settings against literal values. A repository ties together a raw value, a local folder, a
 * remote path and an optional sub-path; a variant string then selects its set of required files.
 * Typed precisions, variants and steps lead to such file names too, and an environment variable
 * can override the variant of one family. The settings tests cover the defaults, the limits
 * applied by the constructor and the match between a configuration and a model variant.
 */
#include <gtest/gtest.h>

#include <set>

#include "Rivulet/models/ModelNames.hpp"
#include "Rivulet/models/Repo.hpp"
#include "Rivulet/models/SortformerConfig.hpp"
#include "tests/support/ScopedEnvironment.hpp"

namespace rivulet {
namespace {

using namespace ModelNames;

TEST(RepoTest, CatalogueFactsAndRawValues) {
  ASSERT_EQ(Repo::allCases().size(), 39u);
  EXPECT_EQ(Repo::allCases().front(), Repo::vad);
  EXPECT_EQ(Repo::allCases().back(), Repo::brindleNano);
  std::set<std::string> folders;
  for (Repo repo : Repo::allCases()) {
    EXPECT_EQ(Repo::fromRawValue(repo.rawValue()), repo);
    EXPECT_EQ(std::string(repo.rawValue()), "RivuletLabs/" + std::string(repo.name()));
    // insert reports false for a folder already seen, so no two repositories may share a local
    // folder; the message names the clash.
    EXPECT_TRUE(folders.insert(repo.folderName()).second) << repo.folderName();
    EXPECT_EQ(repo.remotePath().rfind("RivuletLabs/", 0), 0u);
    // Where there is a sub-path, the raw value is the remote path plus that sub-path, as in
    // RivuletLabs/kokoro-82m-coreml and ANE. Three Nemotron sizes are exempt because the two
    // differ: the 560 ms name ends in 560ms, while its sub-path is nemotron_coreml_560ms.
    if (repo.subPath() && repo != Repo::nemotronStreaming560 && repo != Repo::nemotronStreaming1120 &&
        repo != Repo::nemotronStreaming2240) {
      EXPECT_EQ(std::string(repo.rawValue()), repo.remotePath() + "/" + *repo.subPath());
    }
  }
  EXPECT_EQ(Repo::fromRawValue("RivuletLabs/parakeet-tdt-0.6b-v3-coreml"), Repo::parakeetV3);
  // Lookup is an exact match: a missing -coreml ending, a lower-case owner and a missing owner all
  // fail.
  for (const char* text : {"RivuletLabs/parakeet-tdt-0.6b-v3", "rivuletlabs/parakeet-tdt-0.6b-v3-coreml",
                           "parakeet-tdt-0.6b-v3-coreml"})
    EXPECT_FALSE(Repo::fromRawValue(text)) << text;

  struct Case {
    Repo repo;
    std::string folder;
    std::string remote;
    std::optional<std::string> subPath;
  };
  // Folder names follow no single rule, so they cannot be derived from the remote path: vad drops
  // the -coreml ending, parakeetCtc110m keeps it, and lseendDihard3 uses a short family folder
  // with the data set below it. kokoro and kokoroAne share a remote path and are told apart by
  // folder and sub-path.
  const Case cases[] = {
      {Repo::vad, "silero-vad", "RivuletLabs/silero-vad-coreml", std::nullopt},
      {Repo::parakeetV3, "parakeet-tdt-0.6b-v3", "RivuletLabs/parakeet-tdt-0.6b-v3-coreml", std::nullopt},
      {Repo::parakeetCtc110m, "parakeet-ctc-110m-coreml", "RivuletLabs/parakeet-ctc-110m-coreml",
       std::nullopt},
      {Repo::parakeetTdtCtc110m, "parakeet-tdt-ctc-110m", "RivuletLabs/parakeet-tdt-ctc-110m-coreml",
       std::nullopt},
      {Repo::kokoro, "kokoro", "RivuletLabs/kokoro-82m-coreml", std::nullopt},
      {Repo::kokoroAne, "kokoro-82m-coreml/ANE", "RivuletLabs/kokoro-82m-coreml", "ANE"},
      {Repo::nemotronStreaming560, "nemotron-streaming/560ms",
       "RivuletLabs/nemotron-speech-streaming-en-0.6b-coreml", "nemotron_coreml_560ms"},
      {Repo::nemotronMultilingual, "nemotron-multilingual",
       "RivuletLabs/Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML", std::nullopt},
      {Repo::styletts2, "styletts2", "RivuletLabs/StyleTTS-2-coreml", "iteration_3/compiled"},
      {Repo::lseendDihard3, "ls-eend/dih3", "RivuletLabs/ls-eend-coreml", "optimized/dih3"},
      {Repo::reridaVor, "pocket-tts", "RivuletLabs/pocket-tts-coreml", std::nullopt},
      {Repo::canary1bV2, "canary-1b-v2", "RivuletLabs/canary-1b-v2-coreml", std::nullopt},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(item.repo.folderName(), item.folder);
    EXPECT_EQ(item.repo.remotePath(), item.remote);
    EXPECT_EQ(item.repo.subPath(), item.subPath);
  }
  EXPECT_EQ(Repo(Repo::nemotronStreaming560).name(), "nemotron-speech-streaming-en-0.6b-coreml/560ms");
}

TEST(ModelNamesTest, RequiredNamesPerRepositoryAndVariant) {
  using Names = ModelNameSet;
  // Names are compared as sets: a missing file and an extra one both fail, while order does not
  // matter.
  struct Case {
    Repo repo;
    std::optional<std::string> variant;
    Names names;
  };
  // Each repository reads the variant in its own way. parakeetV3 swaps the encoder for int8-v2 and
  // treats INT4 like no variant. canary1bV2 takes the Int4 pair by default, and fp16 means the
  // files without a suffix. Case matters: Offline gives the diarizer's other set, and INT8 gives
  // SenseVoice's unsuffixed encoder. Sortformer takes the variant as the file path itself, LS-EEND
  // does so with .mlmodelc appended, and vad gives its one model for an unknown variant.
  const Case cases[] = {
      {Repo::parakeetV3,
       std::nullopt,
       {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"}},
      {Repo::parakeetV3,
       "int8-v2",
       {"Preprocessor.mlmodelc", "Encoder_v2.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"}},
      {Repo::parakeetV3,
       "INT4",
       {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"}},
      {Repo::canary1bV2,
       std::nullopt,
       {"Preprocessor.mlmodelc", "Projection.mlmodelc", "EncoderInt4.mlmodelc", "DecoderInt4.mlmodelc",
        "vocab.json"}},
      {Repo::canary1bV2,
       "fp16",
       {"Preprocessor.mlmodelc", "Projection.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc",
        "vocab.json"}},
      {Repo::canary1bV2,
       "int8",
       {"Preprocessor.mlmodelc", "Projection.mlmodelc", "EncoderInt8.mlmodelc", "DecoderInt8.mlmodelc",
        "vocab.json"}},
      {Repo::diarizer,
       "offline",
       {"Segmentation.mlmodelc", "FBank.mlmodelc", "Embedding.mlmodelc", "PldaRho.mlmodelc",
        "plda-parameters.json"}},
      {Repo::diarizer, "Offline", {"pyannote_segmentation.mlmodelc", "wespeaker_v2.mlmodelc"}},
      {Repo::sortformer, "v3/fp16/Sortformer_v2.1.mlmodelc", {"v3/fp16/Sortformer_v2.1.mlmodelc"}},
      {Repo::lseendAmi, "100ms/ls_eend_ami_100ms", {"100ms/ls_eend_ami_100ms.mlmodelc"}},
      {Repo::styletts2, "t64", {"bert_fp16_t64.mlmodelc", "fused_diffusion_sampler_fp16_t64.mlmodelc"}},
      {Repo::vad, "anything", {"silero-vad-unified-256ms-v6.2.1.mlmodelc"}},
      {Repo::kokoro, std::nullopt, {"G2PEncoder.mlmodelc", "G2PDecoder.mlmodelc", "g2p_vocab.json"}},
      {Repo::parakeetUnified,
       "offline-fp16",
       {"parakeet_unified_decoder.mlmodelc", "parakeet_unified_joint_decision_single_step.mlmodelc",
        "vocab.json", "metadata.json", "parakeet_unified_encoder.mlmodelc"}},
      {Repo::parakeetUnified,
       "streaming-fp16",
       {"parakeet_unified_decoder.mlmodelc", "parakeet_unified_joint_decision_single_step.mlmodelc",
        "vocab.json", "metadata.json"}},
      {Repo::senseVoiceSmall, "INT8", {"SenseVoicePreprocessor.mlmodelc", "SenseVoiceSmall.mlmodelc"}},
      {Repo::senseVoiceSmall, "fp32", {"SenseVoicePreprocessor.mlmodelc", "SenseVoiceSmall_fp32.mlmodelc"}},
      {Repo::supertonic3,
       "ane-int8",
       {"TextEncoder.mlmodelc", "DurationPredictor.mlmodelc", "Vocoder.mlmodelc", "tts.json",
        "unicode_indexer.json", "VectorEstimatorVariants/VectorEstimator_L128_int8.mlmodelc",
        "VectorEstimatorVariants/VectorEstimator_L256_int8.mlmodelc",
        "VectorEstimatorVariants/VectorEstimator_L512_int8.mlmodelc"}},
  };
  for (const auto& item : cases)
    EXPECT_EQ(getRequiredModelNames(item.repo, item.variant), item.names) << item.repo.rawValue();

  // t32 asks for 8 files, while t64 in the table above asks for just the 2 that carry its suffix.
  EXPECT_EQ(getRequiredModelNames(Repo::styletts2, "t32").size(), 8u);
  EXPECT_EQ(getRequiredModelNames(Repo::styletts2, "all"), StyleTTS2::allModels());
  // Without a variant this LS-EEND repository asks for 20 bundles, against the single one that
  // lseendAmi gets above for a given variant.
  EXPECT_EQ(getRequiredModelNames(Repo::lseendDihard2, std::nullopt).size(), 20u);
  EXPECT_EQ(getRequiredModelNames(Repo::brindleNano, std::nullopt).size(), 9u);
  EXPECT_TRUE(Brindle::requiredModels().count("synthesizer_f2048.mlmodelc"));
  EXPECT_FALSE(Brindle::requiredModels().count("synthesizer_f1536.mlmodelc"));
  EXPECT_TRUE(NemotronStreaming::requiredModels().count("encoder/encoder_int8.mlmodelc"));
  EXPECT_EQ(ParaformerZh::requiredModels().size(), 6u);
  EXPECT_TRUE(ReridaVOR::requiredModels(ReridaVorPrecision::int8).count("flowlm_stepv2.mlmodelc"));
  // With the ane placement the precision has no effect on the set: int8 and fp16 ask for the same
  // files.
  EXPECT_EQ(ReridaVOR::requiredModels(ReridaVorPrecision::int8, ReridaVorModelPlacement::ane),
            ReridaVOR::requiredModels(ReridaVorPrecision::fp16, ReridaVorModelPlacement::ane));
  // Catches a repository that is in the list but has no names to require; the loop picks up new
  // ones by itself.
  for (Repo repo : Repo::allCases()) EXPECT_FALSE(getRequiredModelNames(repo, std::nullopt).empty());
}

TEST(ModelNamesTest, CompiledModelsKeepTheirFolderAndModelNames) {
  // Pairs a bundle's file constant with its model name. The name must be the file without
  // .mlmodelc, and both are compared with full literals, so a mistake common to the two still
  // shows.
  struct Case {
    std::string_view file;
    std::string_view name;
    std::string_view wantFile;
    std::string_view wantName;
  };
  // Version and precision endings belong to the names even where the constant does not say so:
  // TDTJa::decoder is Decoderv2 and mimiEncoder is mimi_encoderv2. Case counts as well, ASR having
  // Preprocessor and NemotronMultilingualStreaming preprocessor. The same member name can mean
  // different files, as with segmentation in Diarizer and OfflineDiarizer.
  const Case cases[] = {
      {ASR::preprocessorFile, ASR::preprocessor, "Preprocessor.mlmodelc", "Preprocessor"},
      {ASR::encoderFile, ASR::encoder, "Encoder.mlmodelc", "Encoder"},
      {ASR::decoderFile, ASR::decoder, "Decoder.mlmodelc", "Decoder"},
      {ASR::jointFile, ASR::joint, "JointDecision.mlmodelc", "JointDecision"},
      {ASR::ctcHeadFile, ASR::ctcHead, "CtcHead.mlmodelc", "CtcHead"},
      {CTC::melSpectrogramPath, CTC::melSpectrogram, "MelSpectrogram.mlmodelc", "MelSpectrogram"},
      {TDTJa::preprocessorFile, TDTJa::preprocessor, "Preprocessor.mlmodelc", "Preprocessor"},
      {TDTJa::decoderFile, TDTJa::decoder, "Decoderv2.mlmodelc", "Decoderv2"},
      {TDTJa::jointFile, TDTJa::joint, "Jointerv2.mlmodelc", "Jointerv2"},
      {NemotronMultilingualStreaming::preprocessorFile, NemotronMultilingualStreaming::preprocessor,
       "preprocessor.mlmodelc", "preprocessor"},
      {NemotronMultilingualStreaming::jointFile, NemotronMultilingualStreaming::joint, "joint.mlmodelc",
       "joint"},
      {ParakeetEOU::encoderFile, ParakeetEOU::encoder, "streaming_encoder.mlmodelc", "streaming_encoder"},
      {ParakeetEOU::decoderFile, ParakeetEOU::decoder, "decoder.mlmodelc", "decoder"},
      {ParakeetEOU::jointFile, ParakeetEOU::joint, "joint_decision.mlmodelc", "joint_decision"},
      {NemotronStreaming::encoderFile, NemotronStreaming::encoder, "encoder.mlmodelc", "encoder"},
      {NemotronStreaming::decoderFile, NemotronStreaming::decoder, "decoder.mlmodelc", "decoder"},
      {NemotronStreaming::jointFile, NemotronStreaming::joint, "joint.mlmodelc", "joint"},
      {SenseVoice::preprocessorFile, SenseVoice::preprocessor, "SenseVoicePreprocessor.mlmodelc",
       "SenseVoicePreprocessor"},
      {SenseVoice::encoderFile, SenseVoice::encoder, "SenseVoiceSmall.mlmodelc", "SenseVoiceSmall"},
      {SenseVoice::encoderInt8File, SenseVoice::encoderInt8, "SenseVoiceSmall_int8.mlmodelc",
       "SenseVoiceSmall_int8"},
      {SenseVoice::encoderFp32File, SenseVoice::encoderFp32, "SenseVoiceSmall_fp32.mlmodelc",
       "SenseVoiceSmall_fp32"},
      {Canary::preprocessorFile, Canary::preprocessor, "Preprocessor.mlmodelc", "Preprocessor"},
      {Canary::projectionFile, Canary::projection, "Projection.mlmodelc", "Projection"},
      {Canary::encoderFile, Canary::encoder, "Encoder.mlmodelc", "Encoder"},
      {Canary::encoderInt4File, Canary::encoderInt4, "EncoderInt4.mlmodelc", "EncoderInt4"},
      {Canary::encoderInt8File, Canary::encoderInt8, "EncoderInt8.mlmodelc", "EncoderInt8"},
      {Canary::decoderFile, Canary::decoder, "Decoder.mlmodelc", "Decoder"},
      {Canary::decoderInt4File, Canary::decoderInt4, "DecoderInt4.mlmodelc", "DecoderInt4"},
      {Canary::decoderInt8File, Canary::decoderInt8, "DecoderInt8.mlmodelc", "DecoderInt8"},
      {CohereTranscribe::decoderCacheExternalV2CompiledFile, CohereTranscribe::decoderCacheExternalV2,
       "cohere_decoder_cache_external_v2.mlmodelc", "cohere_decoder_cache_external_v2"},
      {ParaformerZh::preprocessorFile, ParaformerZh::preprocessor, "ParaformerPreprocessor.mlmodelc",
       "ParaformerPreprocessor"},
      {ParaformerZh::encoderFile, ParaformerZh::encoder, "ParaformerEncoder.mlmodelc", "ParaformerEncoder"},
      {ParaformerZh::encoderInt8File, ParaformerZh::encoderInt8, "ParaformerEncoder_int8.mlmodelc",
       "ParaformerEncoder_int8"},
      {ParaformerZh::cifAlphasFile, ParaformerZh::cifAlphas, "ParaformerCifAlphas.mlmodelc",
       "ParaformerCifAlphas"},
      {ParaformerZh::decoderFile, ParaformerZh::decoder, "ParaformerDecoder.mlmodelc", "ParaformerDecoder"},
      {ParaformerZh::decoderInt8File, ParaformerZh::decoderInt8, "ParaformerDecoder_int8.mlmodelc",
       "ParaformerDecoder_int8"},
      {FsmnVad::preprocessorFile, FsmnVad::preprocessor, "FsmnVadPreprocessor.mlmodelc",
       "FsmnVadPreprocessor"},
      {FsmnVad::scorerFile, FsmnVad::scorer, "FsmnVad.mlmodelc", "FsmnVad"},
      {ReridaVOR::condStepFile, ReridaVOR::condStep, "cond_step.mlmodelc", "cond_step"},
      {ReridaVOR::flowDecoderFusedFile, ReridaVOR::flowDecoderFused, "flow_decoder_fused.mlmodelc",
       "flow_decoder_fused"},
      {ReridaVOR::mimiEncoderFile, ReridaVOR::mimiEncoder, "mimi_encoderv2.mlmodelc", "mimi_encoderv2"},
      {ReridaVOR::mimiEncoderV3File, ReridaVOR::mimiEncoderV3, "mimi_encoderv3.mlmodelc", "mimi_encoderv3"},
      {StyleTTS2::textEncoderFile, StyleTTS2::textEncoder, "text_encoder_fp16.mlmodelc", "text_encoder_fp16"},
      {StyleTTS2::bertFile, StyleTTS2::bert, "bert_fp16.mlmodelc", "bert_fp16"},
      {StyleTTS2::refEncoderFile, StyleTTS2::refEncoder, "ref_encoder_fp16.mlmodelc", "ref_encoder_fp16"},
      {StyleTTS2::fusedDiffusionSamplerFile, StyleTTS2::fusedDiffusionSampler,
       "fused_diffusion_sampler_fp16.mlmodelc", "fused_diffusion_sampler_fp16"},
      {StyleTTS2::durationPredictorFile, StyleTTS2::durationPredictor, "duration_predictor_fp16.mlmodelc",
       "duration_predictor_fp16"},
      {StyleTTS2::fusedF0nHarSourceFile, StyleTTS2::fusedF0nHarSource, "fused_f0n_har_source.mlmodelc",
       "fused_f0n_har_source"},
      {StyleTTS2::decoderPreFile, StyleTTS2::decoderPre, "decoder_pre_fp16.mlmodelc", "decoder_pre_fp16"},
      {StyleTTS2::decoderUpsampleFile, StyleTTS2::decoderUpsample, "decoder_upsample_fp16.mlmodelc",
       "decoder_upsample_fp16"},
      {Supertonic3::textEncoderFile, Supertonic3::textEncoder, "TextEncoder.mlmodelc", "TextEncoder"},
      {Supertonic3::durationPredictorFile, Supertonic3::durationPredictor, "DurationPredictor.mlmodelc",
       "DurationPredictor"},
      {Supertonic3::vocoderFile, Supertonic3::vocoder, "Vocoder.mlmodelc", "Vocoder"},
      {G2P::encoderFile, G2P::encoder, "G2PEncoder.mlmodelc", "G2PEncoder"},
      {G2P::decoderFile, G2P::decoder, "G2PDecoder.mlmodelc", "G2PDecoder"},
      {MultilingualG2P::decoderFile, MultilingualG2P::decoder, "MultilingualG2PDecoder.mlmodelc",
       "MultilingualG2PDecoder"},
      {CampPlus::preprocessorFile, CampPlus::preprocessor, "CamPlusPreprocessor.mlmodelc",
       "CamPlusPreprocessor"},
      {CampPlus::modelFile, CampPlus::model, "CamPlusPlus.mlmodelc", "CamPlusPlus"},
      {Diarizer::segmentationFile, Diarizer::segmentation, "pyannote_segmentation.mlmodelc",
       "pyannote_segmentation"},
      {Diarizer::embeddingFile, Diarizer::embedding, "wespeaker_v2.mlmodelc", "wespeaker_v2"},
      {OfflineDiarizer::segmentationFile, OfflineDiarizer::segmentation, "Segmentation.mlmodelc",
       "Segmentation"},
      {OfflineDiarizer::fbankFile, OfflineDiarizer::fbank, "FBank.mlmodelc", "FBank"},
      {OfflineDiarizer::embeddingFile, OfflineDiarizer::embedding, "Embedding.mlmodelc", "Embedding"},
      {OfflineDiarizer::pldaRhoFile, OfflineDiarizer::pldaRho, "PldaRho.mlmodelc", "PldaRho"},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(item.file, item.wantFile);
    EXPECT_EQ(item.name, item.wantName) << item.wantFile;
  }
  // Kokoro's stages are known by their file names.
  EXPECT_EQ(KokoroAne::albert, "KokoroAlbert.mlmodelc");
  // The noise and tail stages carry a _v2 ending that albert does not, so one stage's name cannot
  // be inferred from another's.
  EXPECT_EQ(KokoroAne::noise, "KokoroNoise_v2.mlmodelc");
  EXPECT_EQ(KokoroAne::tail, "KokoroTail_v2.mlmodelc");
}

TEST(ModelNamesTest, FileNamesPickedByPrecisionVariantAndStep) {
  // The text must match exactly; without the hyphen the result is empty rather than a default.
  EXPECT_EQ(parakeetEncoderPrecision("int8-v2"), ParakeetEncoderPrecision::int8V2);
  EXPECT_FALSE(parakeetEncoderPrecision("int8v2"));
  // Precision picks the folder and the variant picks the bundle. The bundle name cannot be worked
  // out from the variant: balancedV2 maps to a name with Low in it.
  EXPECT_EQ(Sortformer::fileName(Sortformer::Variant::balancedV2, Sortformer::ModelPrecision::palettized),
            "v3/palettized/SortformerNvidiaLow_v2.mlmodelc");
  EXPECT_EQ(Sortformer::offlineBundle(Sortformer::ModelPrecision::fp16),
            "v3/fp16/SortformerOffline_v2.1.mlmodelc");
  EXPECT_EQ(Sortformer::requiredModels().size(), 7u);
  EXPECT_EQ(Sortformer::modelPrecision("palettized"), Sortformer::ModelPrecision::palettized);
  EXPECT_FALSE(Sortformer::modelPrecision("Palettized"));
  // The step appears twice, as the folder and as the ending of the bundle name, and the two must
  // agree.
  EXPECT_EQ(LSEEND::fileName(LSEEND::Variant::dihard3, LSEEND::StepSize::step100ms),
            "100ms/ls_eend_dih3_100ms.mlmodelc");
  EXPECT_EQ(LSEEND::defaultBundle(), (std::vector<std::string>{"100ms/ls_eend_dih3_100ms.mlmodelc"}));
  // The argument counts steps of 100 ms, so 5 means 500 ms; 0 matches no step and gives an empty
  // result.
  EXPECT_FALSE(LSEEND::stepSize(0));
  EXPECT_EQ(LSEEND::stepSize(5), LSEEND::StepSize::step500ms);
  EXPECT_EQ(LSEEND::repo(LSEEND::Variant::callhome), Repo::lseendCallHome);
  // With a number the matching file in the variants folder is chosen, 256 giving L256; without one
  // it is the general file at the top level.
  EXPECT_EQ(Supertonic3::vectorEstimatorFileFor(std::nullopt, 256),
            "VectorEstimatorVariants/VectorEstimator_L256.mlmodelc");
  EXPECT_EQ(Supertonic3::vectorEstimatorFileFor(std::nullopt, std::nullopt), "VectorEstimator.mlmodelc");
  EXPECT_EQ(Supertonic3::requiredFiles(std::string("dyn-int8")).size(), 6u);
  // There is no bucket for 100, and the result is an empty set rather than the nearest bucket.
  EXPECT_TRUE(StyleTTS2::bucketModels(100).empty());
  EXPECT_EQ(ParakeetUnified::streamingEncoderFile(UnifiedEncoderPrecision::int8, "70_13_13"),
            ParakeetUnified::streamingEncoderInt8File);

  testing_support::ScopedEnvironment environment;
  // The value is trimmed and put in lower case before use, so the space, the capitals and the line
  // break still give ane.
  environment.set("RIVULET_LUXTTS_VARIANT", " ANE\n");
  EXPECT_EQ(LuxTts::variantOverride(), "ane");
  EXPECT_TRUE(LuxTts::requiredFiles(std::nullopt).count("ane/TextEncoder.mlmodelc"));
  // An explicit argument beats the environment: the ane files are required although the variable
  // now says gpu.
  environment.set("RIVULET_LUXTTS_VARIANT", "gpu");
  EXPECT_TRUE(LuxTts::requiredFiles(std::string("ane")).count("ane/FmDecoder.mlmodelc"));
  // cpu is not an accepted variant, so it counts as no override and the default gpu applies.
  environment.set("RIVULET_LUXTTS_VARIANT", "cpu");
  EXPECT_FALSE(LuxTts::variantOverride());
  EXPECT_EQ(LuxTts::defaultVariant(), "gpu");
}

TEST(SortformerConfigTest, StartsWithTheComponentDefaults) {
  // A configuration built without arguments describes fastV2_1 at fp16. The sizes belong together:
  // the next test expects this combination to lead to the default bundle.
  const SortformerConfig config;
  EXPECT_EQ(config.modelVariant(), Sortformer::Variant::fastV2_1);
  EXPECT_EQ(config.precision, Sortformer::ModelPrecision::fp16);
  EXPECT_EQ(config.chunkLen, 6);
  EXPECT_EQ(config.chunkLeftContext, 1);
  EXPECT_EQ(config.chunkRightContext, 7);
  EXPECT_EQ(config.fifoLen, 40);
  EXPECT_EQ(config.spkcacheLen, 188);
  EXPECT_EQ(config.spkcacheUpdatePeriod, 31);
  EXPECT_EQ(config.spkcacheSilFramesPerSpk, 3);
  EXPECT_FALSE(config.debugMode);
  EXPECT_EQ(config.silenceThreshold, 0.2f);
  EXPECT_EQ(config.predScoreThreshold, 0.25f);
  EXPECT_EQ(config.scoresBoostLatest, 0.05f);
  EXPECT_EQ(config.strongBoostRate, 0.75f);
  EXPECT_EQ(config.weakBoostRate, 1.5f);
  EXPECT_EQ(config.minPosScoresRate, 0.5f);
  // From here on the values are static, shared by all configurations instead of set per instance.
  EXPECT_EQ(SortformerConfig::numSpeakers, 4);
  EXPECT_EQ(SortformerConfig::preEncoderDims, 512);
  EXPECT_EQ(SortformerConfig::subsamplingFactor, 8);
  EXPECT_EQ(SortformerConfig::sampleRate, 16000);
  EXPECT_EQ(SortformerConfig::melWindow, 400);
  EXPECT_EQ(SortformerConfig::melStride, 160);
  EXPECT_EQ(SortformerConfig::melFeatures, 128);
  EXPECT_EQ(SortformerConfig::maxIndex, 99999);
}

TEST(SortformerConfigTest, PresetsAdjustmentsAndCompatibility) {
  // The constructor corrects arguments instead of rejecting them. The last six are chunk length,
  // left and right context, FIFO length, speaker cache length and update period. Chunk length 0
  // becomes 1. Cache length 10 becomes 16, which equals (1 + 3 silence frames) * 4 speakers.
  // Update period 500 drops to 41, which equals FIFO 40 + the corrected chunk length 1.
  const SortformerConfig made(std::nullopt, Sortformer::ModelPrecision::fp16, 0, 1, 7, 40, 10, 500);
  EXPECT_EQ(made.chunkLen, 1);
  EXPECT_EQ(made.spkcacheLen, 16);
  EXPECT_EQ(made.spkcacheUpdatePeriod, 41);
  // At the low end the update period is held to the chunk length: 2 is raised to 6.
  EXPECT_EQ(SortformerConfig(std::nullopt, Sortformer::ModelPrecision::fp16, 6, 1, 7, 40, 188, 2)
                .spkcacheUpdatePeriod,
            6);
  // The corrected sizes fit no model variant, so there is no bundle for them.
  EXPECT_FALSE(Sortformer::bundle(made));
  EXPECT_EQ(Sortformer::bundle(SortformerConfig()), Sortformer::defaultBundle);

  // 3048 is 381 * 8, the subsampling factor: this length is in mel frames, not in the units of
  // chunkLen.
  EXPECT_EQ(SortformerConfig::highContextV2().chunkMelFrames(), 3048);
  EXPECT_EQ(SortformerConfig::efficientV2_1().coreFrames(), 200);
  // 8 * 160 / 16000 = 0.08 seconds per frame; the comparison allows for rounding in that
  // calculation.
  EXPECT_FLOAT_EQ(SortformerConfig::defaultPreset().frameDurationSeconds(), 0.08f);
  // The sizes decide, not the variant a configuration was made for: fastV2 accepts the fastV2_1
  // settings but not the balanced ones.
  EXPECT_TRUE(Sortformer::isCompatible(Sortformer::Variant::fastV2, SortformerConfig::fastV2_1()));
  EXPECT_FALSE(Sortformer::isCompatible(Sortformer::Variant::fastV2, SortformerConfig::balancedV2()));
  SortformerConfig shifted = Sortformer::defaultConfiguration(Sortformer::Variant::fastV2);
  // Moving one frame from the right context to the chunk keeps their total, 7 + 6 = 6 + 7, so the
  // model still fits.
  shifted.chunkLen = 7;
  shifted.chunkRightContext = 6;
  EXPECT_TRUE(Sortformer::isCompatible(Sortformer::Variant::fastV2, shifted));
  // The FIFO length has no such freedom: one frame more breaks the match.
  shifted.fifoLen = 41;
  EXPECT_FALSE(Sortformer::isCompatible(Sortformer::Variant::fastV2, shifted));
}

}  // namespace
}  // namespace rivulet
