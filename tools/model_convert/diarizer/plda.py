"""The PLDA projection of speaker embeddings: centring, length normalisation, the LDA to 128
dimensions, normalisation again, and the PLDA transform that makes the within-speaker
covariance the identity and the between-speaker one diagonal (psi). The transform comes from
one generalised symmetric eigen-decomposition of the published arrays, done here in float64
once; the stage keeps its result in float32."""
from __future__ import annotations

import base64
import json
import math
from dataclasses import dataclass
from typing import Dict

import numpy
import torch

from model_convert.contract import DIARIZER
from model_convert.errors import UnsupportedModel

EMBEDDING = 256
RHO = 128

# Array names and shapes in the two published files (the shapes are checked, never assumed).
TRANSFORM_SHAPES = {"mean1": (EMBEDDING,), "lda": (EMBEDDING, RHO), "mean2": (RHO,)}
PLDA_SHAPES = {"mu": (RHO,), "tr": (RHO, RHO), "psi": (RHO,)}


@dataclass
class Plda:
    mean1: numpy.ndarray
    lda: numpy.ndarray
    mean2: numpy.ndarray
    mu: numpy.ndarray
    transform: numpy.ndarray  # rows in order of descending psi
    psi: numpy.ndarray  # descending


def check_arrays(arrays: Dict[str, numpy.ndarray], shapes: Dict[str, tuple], where: str) -> None:
    for name, shape in shapes.items():
        if name not in arrays:
            raise UnsupportedModel(f"{where} has no array '{name}'")
        array = arrays[name]
        if array.shape != shape:
            raise UnsupportedModel(f"{where}: '{name}' has shape {list(array.shape)}, expected {list(shape)}")
        if not numpy.issubdtype(array.dtype, numpy.floating) or not numpy.all(numpy.isfinite(array)):
            raise UnsupportedModel(f"{where}: '{name}' does not hold finite floating-point values")


def diagonalise(tr: numpy.ndarray, psi: numpy.ndarray) -> tuple:
    """(transform, psi) of the published PLDA: W = inv(trᵀ·tr), B = inv(trᵀ·diag(1/psi)·tr), the
    generalised problem B·v = λ·W·v solved by the Cholesky factor of W (eigenvectors with
    vᵀ·W·v = 1), eigenvalues and eigenvectors in descending order."""
    tr = tr.astype(numpy.float64)
    psi = psi.astype(numpy.float64)
    if numpy.any(psi <= 0):
        raise UnsupportedModel("the PLDA psi holds values that are not positive")
    within = numpy.linalg.inv(tr.T @ tr)
    between = numpy.linalg.inv((tr.T / psi) @ tr)
    try:
        factor = numpy.linalg.cholesky(within)
    except numpy.linalg.LinAlgError:
        raise UnsupportedModel("the PLDA within-speaker covariance is not positive definite") from None
    inverse = numpy.linalg.inv(factor)
    values, vectors = numpy.linalg.eigh(inverse @ between @ inverse.T)
    vectors = inverse.T @ vectors
    return vectors.T[::-1].copy(), values[::-1].copy()


def read(transform: Dict[str, numpy.ndarray], plda: Dict[str, numpy.ndarray]) -> Plda:
    check_arrays(transform, TRANSFORM_SHAPES, "xvec_transform.npz")
    check_arrays(plda, PLDA_SHAPES, "plda.npz")
    rows, psi = diagonalise(plda["tr"], plda["psi"])
    return Plda(transform["mean1"].astype(numpy.float64), transform["lda"].astype(numpy.float64),
                transform["mean2"].astype(numpy.float64), plda["mu"].astype(numpy.float64), rows[:RHO], psi[:RHO])


def parameters_json(psi: numpy.ndarray) -> str:
    """What the diarizer reads psi from: its float32 values, little-endian, in Base64."""
    names = DIARIZER.pldaParameters
    data = base64.b64encode(psi.astype("<f4").tobytes()).decode("ascii")
    return json.dumps({names.tensorsKey: {names.psiKey: {names.shapeKey: [int(psi.shape[0])], names.dataKey: data}}})


class PldaRho(torch.nn.Module):
    """[n, 256] embeddings into [n, 128] rho vectors."""

    def __init__(self, plda: Plda) -> None:
        super().__init__()
        for name in ("mean1", "lda", "mean2", "mu", "transform"):
            self.register_buffer(name, torch.from_numpy(getattr(plda, name)).to(torch.float32))
        self.embedding_scale = math.sqrt(plda.lda.shape[0])
        self.rho_scale = math.sqrt(plda.lda.shape[1])

    def forward(self, embeddings: torch.Tensor) -> torch.Tensor:
        a = embeddings - self.mean1
        a = self.embedding_scale * a / torch.linalg.vector_norm(a, dim=1, keepdim=True)
        b = torch.matmul(a, self.lda) - self.mean2
        b = self.rho_scale * b / torch.linalg.vector_norm(b, dim=1, keepdim=True)
        return torch.matmul(b - self.mu, self.transform.t())
