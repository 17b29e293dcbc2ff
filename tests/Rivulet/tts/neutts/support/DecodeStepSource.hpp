// The converter's NeuTTS decode step as TorchScript source, at a given backbone's shapes: the
// benchmark's stand-in and the backbone tests' small model run the same network. Layer i reads
// weight set i % sets (the weights are stacked by set); the token embedding is the attribute
// `embedding`.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace rivulet::neutts_testing {

// Builds the source of a one-token decoder step by filling named markers in a TorchScript
// template. The shape supplies the sizes and the name of the embedding attribute; the function
// turns them into text, puts them in place of the markers and returns the finished source,
// uncompiled. The zero defaults do not describe a usable network: sets and keyValueHeads act as
// divisors, so a caller has to set them.
struct DecodeStepShape {
  std::int64_t vocab = 0, layers = 0, sets = 0, heads = 0, keyValueHeads = 0, headSize = 0, context = 0;
  const char* embedding = "embed";
};

inline std::string decodeStepSource(const DecodeStepShape& shape) {
  // The key and value caches are views of the caller's state tensors, so writing the row at
  // position updates them in place and the result carries just the logits. At position 3 the step
  // writes row 3 and attends to rows 0 to 3, so no causal mask is needed. The position has to stay
  // below the context length.
  std::string source = R"(
def rms(self, x: Tensor, weight: Tensor) -> Tensor:
    return x * torch.rsqrt(x.pow(2).mean(-1, keepdim=True) + 1e-6) * weight

def rotate(self, x: Tensor, cos: Tensor, sin: Tensor) -> Tensor:
    return x * cos + torch.cat([-x[..., @HALF@:], x[..., :@HALF@]], dim=-1) * sin

def forward(self, inputs: Dict[str, Tensor], state: Dict[str, Tensor]) -> Dict[str, Tensor]:
    token = inputs["input_ids"].long().reshape(1).clamp(0, @LAST@)
    position = int(inputs["cur_len"].reshape(-1)[0])
    inv = 1.0 / (1000000.0 ** (torch.arange(0, @HALF@).double() * 2.0 / @HEAD@))
    angles = torch.tensor([position]).double()[:, None] * inv[None, :]
    angles = torch.cat([angles, angles], dim=-1)
    cos = torch.cos(angles).float()
    sin = torch.sin(angles).float()
    x = self.@EMBEDDING@[token]
    for i in range(@LAYERS@):
        s = i % @SETS@
        keys = state["kv_k_" + str(i)].view(@KV@, @CONTEXT@, @HEAD@)
        values = state["kv_v_" + str(i)].view(@KV@, @CONTEXT@, @HEAD@)
        h = self.rms(x, self.in_norm[s])
        q = (h @ self.wq[s].t() + self.bq[s]).reshape(1, @HEADS@, @HEAD@).transpose(0, 1)
        k = (h @ self.wk[s].t() + self.bk[s]).reshape(1, @KV@, @HEAD@).transpose(0, 1)
        v = (h @ self.wv[s].t() + self.bv[s]).reshape(1, @KV@, @HEAD@).transpose(0, 1)
        q = self.rotate(q, cos, sin)
        k = self.rotate(k, cos, sin)
        keys[:, position:position + 1] = k.half()
        values[:, position:position + 1] = v.half()
        kk = keys[:, :position + 1].float().repeat_interleave(@GROUP@, dim=0)
        vv = values[:, :position + 1].float().repeat_interleave(@GROUP@, dim=0)
        scores = torch.matmul(q, kk.transpose(1, 2)) / @SCALE@ + torch.zeros(1, position + 1)
        attended = torch.matmul(torch.softmax(scores, dim=-1), vv)
        x = x + attended.transpose(0, 1).reshape(1, -1) @ self.wo[s].t()
        h = self.rms(x, self.post_norm[s])
        gate = h @ self.gate[s].t()
        gated = gate * torch.sigmoid(gate)
        x = x + (gated * (h @ self.up[s].t())) @ self.down[s].t()
    return {"logits": torch.matmul(self.rms(x, self.norm), self.head.t())}
)";
  char scale[32];
  // Seventeen significant digits carry a double through text unchanged; a head size of 64 prints
  // as 8.
  std::snprintf(scale, sizeof scale, "%.17g", std::sqrt(static_cast<double>(shape.headSize)));
  // headSize has to be even and heads a multiple of keyValueHeads, because both divisions drop the
  // remainder: 8 heads over 2 key/value heads repeat each cached head 4 times.
  const std::pair<const char*, std::string> values[] = {
      {"@HALF@", std::to_string(shape.headSize / 2)},
      {"@HEAD@", std::to_string(shape.headSize)},
      {"@LAST@", std::to_string(shape.vocab - 1)},
      {"@EMBEDDING@", shape.embedding},
      {"@LAYERS@", std::to_string(shape.layers)},
      {"@SETS@", std::to_string(shape.sets)},
      {"@KV@", std::to_string(shape.keyValueHeads)},
      {"@HEADS@", std::to_string(shape.heads)},
      {"@CONTEXT@", std::to_string(shape.context)},
      {"@GROUP@", std::to_string(shape.heads / shape.keyValueHeads)},
      {"@SCALE@", scale},
  };
  // The closing @ keeps @HEAD@ from matching inside @HEADS@. The search resumes after the inserted
  // text, so a replacement is not scanned again for its own marker.
  for (const auto& [marker, value] : values)
    for (std::size_t at = source.find(marker); at != std::string::npos;
         at = source.find(marker, at + value.size()))
      source.replace(at, std::string_view(marker).size(), value);
  return source;
}

}  // namespace rivulet::neutts_testing
