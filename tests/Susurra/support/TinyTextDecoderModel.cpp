/*
 * Writes a real TorchScript model to disk, so that tests can run loading and decoding through the
 * platform's own model path. The script becomes a tensor attribute that the model's forward()
 * indexes by cache length, and the checks on cache and masks are made inside the model, where a
 * mismatch shows up as a changed token.
 */
#include "tests/Susurra/support/TinyTextDecoderModel.hpp"

#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace susurra::test {

void writeTinyTextDecoder(const std::filesystem::path& folder, const std::vector<std::int64_t>& script) {
  using platform::MultiArrayDataType;
  // One entry for each of the 224 cache positions, so forward() can index the table without a
  // bounds check. Script entries past 224 are dropped.
  platform::MultiArray table({224}, MultiArrayDataType::int64);
  for (std::int64_t p = 0; p < 224; ++p) {
    table.setValue(
        p, p < static_cast<std::int64_t>(script.size()) ? script[static_cast<std::size_t>(p)] : 50257);
  }
  // At position 2, forward() wants 1 and 2 in columns 0 and 1 of all 8 key rows, three usable
  // padding entries including index 2, and a single update at index 2; later key columns are
  // masked out of the comparison. The encoder output is summed and multiplied by 0.0, so it is
  // read but leaves a logit of 20 for finite input. The sizes 8, 10, 224 and 51865 stand both in
  // the source and in the description and must change together.
  testing_support::writeTorchScriptModel(
      folder / "TextDecoder.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    position = int(inputs["cache_length"][0].item())
    keys = inputs["key_cache"].float()[0, :, 0, :]
    padding = inputs["decoder_key_padding_mask"].float()[0]
    update = inputs["kv_cache_update_mask"][0]
    usable = padding == 0.0
    earlier = torch.arange(224) < position
    expected = (torch.arange(224) + 1).float().unsqueeze(0).expand(8, 224)
    keysRight = bool(((keys - expected).abs() * earlier.float()).sum().item() == 0.0)
    masksRight = int(usable.sum().item()) == position + 1 and bool(usable[position].item())
    updateRight = int(update.sum().item()) == 1 and int(update[position].item()) == 1
    token = int(self.script[position].item())
    if not (keysRight and masksRight and updateRight):
        token = 1
    logits = torch.zeros([1, 1, 51865])
    logits[0, 0, token] = 20.0 + inputs["encoder_output_embeds"].sum() * 0.0
    named = torch.full([1, 8, 1, 1], float(position + 1))
    alignment = torch.zeros([1, 10])
    alignment[0, min(position, 9)] = 1.0
    return {"logits": logits.half(), "key_cache_updates": named.half(), "value_cache_updates": (-named).half(),
            "alignment_heads_weights": alignment.half()}
)",
       .description = {.inputs = {{"input_ids", MultiArrayDataType::int32, {1}},
                                  {"cache_length", MultiArrayDataType::int32, {1}},
                                  {"key_cache", MultiArrayDataType::float16, {1, 8, 1, 224}},
                                  {"value_cache", MultiArrayDataType::float16, {1, 8, 1, 224}},
                                  {"kv_cache_update_mask", MultiArrayDataType::int32, {1, 224}},
                                  {"encoder_output_embeds", MultiArrayDataType::float32, {1, 8, 1, 10}},
                                  {"decoder_key_padding_mask", MultiArrayDataType::float16, {1, 224}}},
                       .outputs = {{"logits", MultiArrayDataType::float16, {1, 1, 51865}},
                                   {"key_cache_updates", MultiArrayDataType::float16, {1, 8, 1, 1}},
                                   {"value_cache_updates", MultiArrayDataType::float16, {1, 8, 1, 1}},
                                   {"alignment_heads_weights", MultiArrayDataType::float16, {1, 10}}}},
       .attributes = {{"script", table}}});
}

}  // namespace susurra::test
