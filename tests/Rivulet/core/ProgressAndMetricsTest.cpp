/*
 * Covers the metrics record, with its printed summary and JSON form, and the progress sessions of
 * ProgressEmitter. An emitter hands out an AsyncStream for the current session, queues the
 * reported values into it, and closes it with 1.0 or with an error. The tests read the stream
 * after the session has ended, and also while another thread is still reporting.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "Rivulet/asr/result/ASRPerformanceMetrics.hpp"
#include "Rivulet/core/ProgressEmitter.hpp"

namespace rivulet {
namespace {

// Blocks until the stream ends, so the session must already be finished or be finished by another
// thread.
std::vector<double> drain(AsyncStream<double> stream) {
  std::vector<double> values;
  while (auto value = stream.next()) values.push_back(*value);
  return values;
}

TEST(ASRPerformanceMetricsTest, SummarizesAndSerializes) {
  ASRPerformanceMetrics metrics{0.0123, 0.5, 0.25, 0.8, 42.37f, 512.04f};
  // Times keep three decimals, the other figures one: 0.0123 becomes 0.012 and 42.37 becomes 42.4.
  // The seventh member is left unset, hence N/A.
  EXPECT_EQ(
      metrics.summary(),
      "Performance Metrics:\n- Preprocessor: 0.012s\n- Encoder: 0.500s\n- Decoder: 0.250s\n- Total: 0.800s\n"
      "- RTFx: 42.4x real-time\n- Peak Memory: 512.0 MB\n- GPU Utilization: N/A");
  nlohmann::ordered_json json = metrics;
  EXPECT_FALSE(json.contains("gpuUtilization"));
  EXPECT_EQ(json.begin().key(), "preprocessorTime");
  EXPECT_EQ(json.get<ASRPerformanceMetrics>(), metrics);

  metrics.gpuUtilization = 37.5f;
  EXPECT_NE(metrics.summary().find("- GPU Utilization: 37.5%"), std::string::npos);
  json = metrics;
  json["unknown"] = "ignored";
  EXPECT_EQ(json.get<ASRPerformanceMetrics>(), metrics);
  json.erase("rtfx");
  EXPECT_THROW(json.get<ASRPerformanceMetrics>(), nlohmann::json::exception);
}

TEST(ProgressEmitterTest, SessionsStartAtZeroAndEndWithOneOrTheError) {
  ProgressEmitter emitter;
  emitter.report(0.5);  // no session: dropped, none created
  emitter.finishSession();
  EXPECT_FALSE(emitter.isActive());

  const AsyncStream<double> stream = emitter.ensureSession();
  EXPECT_TRUE(emitter.ensureSession().isSameStream(stream));
  // Reports are clamped to 0...1 but not sorted: 1.7 arrives as 1.0 and -0.2 as 0.0, so progress
  // may go backwards.
  emitter.report(1.7);
  emitter.report(-0.2);
  emitter.report(0.4);
  emitter.finishSession();
  EXPECT_FALSE(emitter.isActive());
  // Read only after the end: every value is still there.
  EXPECT_EQ(drain(stream), (std::vector<double>{0.0, 1.0, 0.0, 0.4, 1.0}));

  AsyncStream<double> failing = emitter.ensureSession();
  EXPECT_FALSE(failing.isSameStream(stream));
  emitter.report(0.3);
  emitter.failSession(std::make_exception_ptr(std::runtime_error("cancelled")));
  // Values queued before the failure are delivered first; the error comes after them.
  EXPECT_EQ(failing.next(), 0.0);
  EXPECT_EQ(failing.next(), 0.3);
  EXPECT_THROW(failing.next(), std::runtime_error);
  emitter.failSession(std::make_exception_ptr(std::runtime_error("idle")));  // idle: stays idle
  EXPECT_FALSE(emitter.isActive());
}

TEST(ProgressEmitterTest, AReaderWaitsForValuesFromAnotherThread) {
  ProgressEmitter emitter;
  AsyncStream<double> stream = emitter.ensureSession();
  std::thread worker([&] {
    for (int i = 1; i <= 3; ++i) emitter.report(i / 4.0);
    emitter.finishSession();
  });
  // Quarters are exact in binary, so comparing doubles with == is sound here.
  EXPECT_EQ(drain(stream), (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0}));
  worker.join();

  std::stop_source stop;
  AsyncStream<double> idle = AsyncStream<double>::make().first;
  std::thread canceller([&] { stop.request_stop(); });
  // Nothing is ever sent, so the stop request has to end the wait, whether it comes before or
  // during the call.
  EXPECT_FALSE(idle.next(stop.get_token()));
  canceller.join();
}

}  // namespace
}  // namespace rivulet
