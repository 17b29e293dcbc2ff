# Sourced by the benchmarks' reference scripts (compare_*.sh): the peer side runs in a Python
# virtual environment of PyPI packages, made in the scratch folder on first use.
#
#   reference_python [--system-site-packages] FOLDER "MODULES" PIP-ARGUMENTS...
# Makes FOLDER a virtual environment in which `import MODULES` works, installing
# PIP-ARGUMENTS when it does not, and sets `runtime` to its interpreter. An environment that an
# interrupted install left half made is completed, not taken as it is. With
# --system-site-packages the environment sees the system's packages (its torch, say).
reference_python() {
  local options=()
  if [ "$1" = --system-site-packages ]; then
    options=("$1")
    shift
  fi
  local folder=$1 modules=$2
  shift 2
  runtime="$folder/bin/python"
  if ! "$runtime" -c "import $modules" 2>/dev/null; then
    /usr/bin/python3 -m venv "${options[@]}" "$folder"
    "$runtime" -m pip install --quiet "$@"
  fi
}

#   onnxruntime_python WORK [MODULE]...
# reference_python for ONNX Runtime's side: PyPI's onnxruntime at the version the reference
# scripts pin, numpy and the MODULEs (PyPI packages of those names), in WORK/onnxruntime-VERSION.
onnxruntime_python() {
  local version=1.31.1
  local folder="$1/onnxruntime-$version" modules="numpy, onnxruntime" packages=("onnxruntime==$version" numpy)
  shift
  local module
  for module in "$@"; do
    modules+=", $module"
    packages+=("$module")
  done
  reference_python "$folder" "$modules" "${packages[@]}"
}
