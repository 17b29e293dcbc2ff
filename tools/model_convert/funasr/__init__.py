"""What the FunASR families (voice activity, Paraformer, SenseVoice) share: their model folder's
files, the Kaldi-style front end with low-frame-rate stacking and CMVN, and the SAN-M encoder."""
